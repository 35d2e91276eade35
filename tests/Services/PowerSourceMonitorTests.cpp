#include "Services/ManualPowerSource.h"
#include "Services/PowerSourceMonitor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

struct MonitorFixture {
    explicit MonitorFixture(PowerState initial, PowerState sourceState)
    {
        auto owned = std::make_unique<ManualPowerSource>(sourceState);
        source = owned.get();
        monitor = std::make_unique<PowerSourceMonitor>(initial, std::move(owned));
        monitor->startObservingPowerSource();
        monitor->startObservingLowPowerMode();
    }

    ManualPowerSource* source = nullptr;
    std::unique_ptr<PowerSourceMonitor> monitor;
};

PowerState deliveredState(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<PowerState>();
}

} // namespace

TEST(PowerSourceMonitor, PowerChangesReachItsObservers)
{
    MonitorFixture f({true, false}, {true, false});
    EXPECT_TRUE(f.source->isObservingPowerSource());
    EXPECT_TRUE(f.source->isObservingLowPowerMode());
    QSignalSpy changed(f.monitor.get(), &PowerSourceMonitor::stateChanged);

    f.source->setOnExternalPower(false);
    f.source->setLowPowerModeEnabled(true);
    f.source->setOnExternalPower(true);

    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(deliveredState(changed, 0), (PowerState{false, false}));
    EXPECT_EQ(deliveredState(changed, 1), (PowerState{false, true}));
    EXPECT_EQ(deliveredState(changed, 2), (PowerState{true, true}));
    EXPECT_EQ(f.monitor->state(), (PowerState{true, true}));
}

TEST(PowerSourceMonitor, ANotificationWithoutAChangePublishesNothing)
{
    MonitorFixture f({false, true}, {false, true});
    QSignalSpy changed(f.monitor.get(), &PowerSourceMonitor::stateChanged);

    f.source->setLowPowerModeEnabled(true);
    f.source->setOnExternalPower(false);
    f.monitor->update({false, true});

    EXPECT_EQ(changed.count(), 0);
}

TEST(PowerSourceMonitor, EachNotificationReReadsOnlyItsOwnFlag)
{
    // The monitor starts from the state it was given, which may differ from what the source
    // would say now; a power-supply notification must not pick up the power-saving flag, and
    // the other way round.
    MonitorFixture f({true, true}, {true, false});

    f.source->setOnExternalPower(false);  // unplugged while the power-saving mode is on
    EXPECT_EQ(f.monitor->state(), (PowerState{false, true}));

    f.source->setLowPowerModeEnabled(false);
    EXPECT_EQ(f.monitor->state(), (PowerState{false, false}));
}
