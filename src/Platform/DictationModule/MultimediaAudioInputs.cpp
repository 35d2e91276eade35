/*
 * Copies Qt Multimedia's list of inputs into a snapshot, and reports changes to that list through
 * a callback tied to a QObject's lifetime.
 */
#include "Platform/DictationModule/MultimediaAudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>

AudioInputDeviceMonitor::Snapshot MultimediaAudioInputs::read()
{
    AudioInputDeviceMonitor::Snapshot snapshot;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        snapshot.devices.append({QString::fromUtf8(device.id()), device.description()});
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    // Without a usable default input, defaultUid keeps its initial value.
    if (!preferred.isNull() && !preferred.id().isEmpty())
        snapshot.defaultUid = QString::fromUtf8(preferred.id());
    return snapshot;
}

QObject* MultimediaAudioInputs::watch(QObject* parent, std::function<void()> changed)
{
    return new MultimediaAudioInputs(parent, std::move(changed));
}

MultimediaAudioInputs::MultimediaAudioInputs(QObject* parent, std::function<void()> changed)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // A child of this object, so deleting the watcher also ends the notifications.
    auto* media = new QMediaDevices(this);
    connect(media, &QMediaDevices::audioInputsChanged, this, [this] {
        if (m_changed)
            m_changed();
    });
}
