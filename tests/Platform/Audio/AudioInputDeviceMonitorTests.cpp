#include "Platform/Audio/AudioInputDeviceMonitor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<AudioInputDevice>& devices)
{
    QStringList names;
    for (const AudioInputDevice& device : devices)
        names.append(device.name);
    return names;
}

TEST(AudioInputDeviceMonitorTest, ListsTheDefaultFirstThenByNameWithoutMonitors)
{
    AudioInputDeviceMonitor::Snapshot snapshot{{{QStringLiteral("a"), QStringLiteral("Mic 10")},
                                                {QStringLiteral("b"), QStringLiteral("mic 2")},
                                                {QStringLiteral("speakers.monitor"), QStringLiteral("Monitor of Speakers")},
                                                {QStringLiteral("z"), QStringLiteral("Z")},
                                                {QStringLiteral("nameless"), QString()}},
                                               QStringLiteral("z")};
    AudioInputDeviceMonitor monitor([&] { return snapshot; });
    EXPECT_EQ(namesOf(monitor.devices()),
              (QStringList{QStringLiteral("Z"), QStringLiteral("mic 2"), QStringLiteral("Mic 10"), QStringLiteral("nameless")}));
    EXPECT_EQ(monitor.defaultDeviceUID(), std::optional<QString>(QStringLiteral("z")));
    EXPECT_EQ(monitor.device(QStringLiteral("b"))->name, QStringLiteral("mic 2"));
    EXPECT_FALSE(monitor.device(QStringLiteral("speakers.monitor")));
    EXPECT_FALSE(monitor.device(QStringLiteral("nothing")));
}

TEST(AudioInputDeviceMonitorTest, RefreshSignalsOnlyChanges)
{
    AudioInputDeviceMonitor::Snapshot snapshot{{{QStringLiteral("a"), QStringLiteral("Desk")}}, QStringLiteral("a")};
    AudioInputDeviceMonitor monitor([&] { return snapshot; });
    QSignalSpy devices(&monitor, &AudioInputDeviceMonitor::devicesChanged);
    QSignalSpy preferred(&monitor, &AudioInputDeviceMonitor::defaultDeviceUIDChanged);
    monitor.refresh();
    EXPECT_EQ(devices.count(), 0);
    EXPECT_EQ(preferred.count(), 0);

    // The default microphone is unplugged and none takes its place.
    snapshot = {};
    monitor.refresh();
    EXPECT_EQ(devices.count(), 1);
    EXPECT_EQ(preferred.count(), 1);
    EXPECT_TRUE(monitor.devices().isEmpty());
    EXPECT_EQ(monitor.defaultDeviceUID(), std::nullopt);
}

} // namespace
