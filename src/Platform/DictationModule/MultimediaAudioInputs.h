#pragma once

#include "Platform/Audio/AudioInputDeviceMonitor.h"

#include <QObject>

#include <functional>

// The audio inputs as Qt Multimedia sees them (the sound server's sources), for
// AudioInputDeviceMonitor. Main thread only.
class MultimediaAudioInputs final : public QObject {
    Q_OBJECT

public:
    // The current inputs and the default one.
    static AudioInputDeviceMonitor::Snapshot read();

    // Calls `changed` whenever the list of inputs changes, for as long as the returned object
    // lives; `parent` owns it.
    static QObject* watch(QObject* parent, std::function<void()> changed);

private:
    MultimediaAudioInputs(QObject* parent, std::function<void()> changed);

    std::function<void()> m_changed;
};
