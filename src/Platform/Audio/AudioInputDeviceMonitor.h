#pragma once

#include "Platform/Audio/AudioInputDevice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The audio inputs of this computer and the system default one, kept current. Monitor sources
// of outputs are not inputs and are left out. The list holds the default input first, then the
// others by name (natural, case-insensitive order).
//
// Main thread only.
class AudioInputDeviceMonitor final : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        QList<AudioInputDevice> devices; // in the sound server's order
        std::optional<QString> defaultUid;
    };
    // Reads the current inputs; the default reads them through Qt Multimedia.
    using Source = std::function<Snapshot()>;

    // With no source: Qt Multimedia, refreshed whenever its list of inputs changes.
    explicit AudioInputDeviceMonitor(Source source = {}, QObject* parent = nullptr);
    ~AudioInputDeviceMonitor() override;

    static AudioInputDeviceMonitor& shared();

    const QList<AudioInputDevice>& devices() const { return m_devices; }
    const std::optional<QString>& defaultDeviceUID() const { return m_defaultUid; }
    std::optional<AudioInputDevice> device(const QString& uid) const;

    // Re-reads the inputs; signals only what changed.
    void refresh();

    // Orders `devices` for display: the default first, then by name.
    static QList<AudioInputDevice> ordered(QList<AudioInputDevice> devices, const std::optional<QString>& defaultUid);
    // Whether a sound-server source named `uid` only mirrors an output.
    static bool isMonitorSource(const QString& uid);

Q_SIGNALS:
    void devicesChanged();
    void defaultDeviceUIDChanged();

private:
    static Snapshot readMultimedia();

    Source m_source;
    QList<AudioInputDevice> m_devices;
    std::optional<QString> m_defaultUid;
};
