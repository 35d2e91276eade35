#include "Platform/ManualClock.h"
#include "Services/SystemPowerSource.h"

#include "support/PrivateDBus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One entry of a power-supply folder: attribute file -> content.
using Supply = std::map<QString, QString>;

void writeSupplies(const QString& root, const std::map<QString, Supply>& supplies)
{
    QDir(root).removeRecursively();
    for (const auto& [name, attributes] : supplies) {
        QDir().mkpath(root + QLatin1Char('/') + name);
        for (const auto& [attribute, content] : attributes) {
            QFile file(root + QLatin1Char('/') + name + QLatin1Char('/') + attribute);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8() + '\n');
        }
    }
}

const Supply adapterOnline{{"type", "Mains"}, {"online", "1"}};
const Supply adapterOffline{{"type", "Mains"}, {"online", "0"}};
const Supply batteryDischarging{{"type", "Battery"}, {"status", "Discharging"}, {"scope", "System"}};
const Supply batteryCharging{{"type", "Battery"}, {"status", "Charging"}};
const Supply batteryFull{{"type", "Battery"}, {"status", "Full"}};
const Supply mouseDischarging{{"type", "Battery"}, {"status", "Discharging"}, {"scope", "Device"}};
const Supply upsDischarging{{"type", "UPS"}, {"status", "Discharging"}};
const Supply usbOnline{{"type", "USB"}, {"online", "1"}};

QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("quillora-tests-no-bus"));
}

} // namespace

TEST(PowerSupplyFolder, OnlyADischargingSystemBatteryWithoutAdapterMeansBatteryPower)
{
    struct Case {
        const char* name;
        std::map<QString, Supply> supplies;
        bool external;
    };
    const std::vector<Case> cases{
        {"no supplies at all (a desktop)", {}, true},
        {"adapter only", {{"AC", adapterOnline}}, true},
        {"battery discharging, adapter unplugged", {{"AC", adapterOffline}, {"BAT0", batteryDischarging}}, false},
        {"battery discharging, no adapter entry", {{"BAT0", batteryDischarging}}, false},
        {"battery charging", {{"AC", adapterOnline}, {"BAT0", batteryCharging}}, true},
        {"battery full on the adapter", {{"AC", adapterOnline}, {"BAT0", batteryFull}}, true},
        {"one of two batteries discharging", {{"BAT0", batteryFull}, {"BAT1", batteryDischarging}}, false},
        {"USB-C power online", {{"ucsi", usbOnline}, {"BAT0", batteryDischarging}}, true},
        {"only a mouse battery discharging", {{"AC", adapterOffline}, {"hid-mouse", mouseDischarging}}, true},
        {"UPS on its battery", {{"ups", upsDischarging}}, false},
    };
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("power_supply"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSupplies(root, c.supplies);
        EXPECT_EQ(SystemPowerSource::isOnExternalPowerBySupplyFolder(root), c.external);
    }
    EXPECT_TRUE(SystemPowerSource::isOnExternalPowerBySupplyFolder(dir.filePath(QStringLiteral("missing"))));
}

TEST(PowerSupplyFolder, WithoutUPowerTheFolderIsPolledForChanges)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("power_supply"));
    writeSupplies(root, {{"AC", adapterOnline}, {"BAT0", batteryCharging}});
    ManualClock clock;
    SystemPowerSource source(noBus(), root, clock);
    EXPECT_TRUE(source.isOnExternalPower());
    EXPECT_FALSE(source.isLowPowerModeEnabled());  // no power-profiles daemon: off

    source.startObservingPowerSource();
    QSignalSpy changed(&source, &PowerSource::powerSourceChanged);
    clock.advance(std::chrono::milliseconds(SystemPowerSource::supplyPollMilliseconds));
    EXPECT_EQ(changed.count(), 0);  // nothing changed

    writeSupplies(root, {{"AC", adapterOffline}, {"BAT0", batteryDischarging}});
    clock.advance(std::chrono::milliseconds(SystemPowerSource::supplyPollMilliseconds));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(source.isOnExternalPower());
    clock.advance(std::chrono::milliseconds(3 * SystemPowerSource::supplyPollMilliseconds));
    EXPECT_EQ(changed.count(), 1);
}

// Fakes of the two system services, served on a private bus.
class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)

public:
    bool onBattery() const { return m_onBattery; }
    std::atomic<bool> m_onBattery{false};
};

class FakePowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    QString activeProfile() const
    {
        QMutexLocker lock(&m_mutex);
        return m_profile;
    }
    void setActiveProfile(const QString& profile)
    {
        QMutexLocker lock(&m_mutex);
        m_profile = profile;
    }

private:
    mutable QMutex m_mutex;
    QString m_profile = QStringLiteral("balanced");
};

TEST(PowerSupplyBus, UPowerAndThePowerProfilesDaemonAreReadAndFollowed)
{
    PrivateDBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    auto* upower = new FakeUPower;
    auto* profiles = new FakePowerProfiles;
    ASSERT_TRUE(bus.serve(QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"), upower));
    // Only the older name runs here, as on Debian 12.
    ASSERT_TRUE(bus.serve(QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"), profiles));

    // The folder says battery; UPower, when present, decides.
    QTemporaryDir dir;
    writeSupplies(dir.path(), {{"BAT0", batteryDischarging}});
    ManualClock clock;
    SystemPowerSource source(bus.clientConnection(), dir.path(), clock);
    EXPECT_TRUE(source.isOnExternalPower());
    EXPECT_FALSE(source.isLowPowerModeEnabled());

    source.startObservingPowerSource();
    source.startObservingLowPowerMode();
    EXPECT_EQ(clock.activeTimerCount(), 0);  // no polling while UPower answers
    QSignalSpy power(&source, &PowerSource::powerSourceChanged);
    QSignalSpy lowPower(&source, &PowerSource::lowPowerModeChanged);

    upower->m_onBattery = true;
    ASSERT_TRUE(bus.emitPropertiesChanged(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                                          {{QStringLiteral("OnBattery"), true}}));
    ASSERT_TRUE(power.wait(60000));
    EXPECT_FALSE(source.isOnExternalPower());

    profiles->setActiveProfile(QStringLiteral("power-saver"));
    ASSERT_TRUE(bus.emitPropertiesChanged(QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("net.hadess.PowerProfiles"),
                                          {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
    ASSERT_TRUE(lowPower.wait(60000));
    EXPECT_TRUE(source.isLowPowerModeEnabled());
    EXPECT_EQ(power.count(), 1);
}

#include "PowerSupplyTests.moc"
