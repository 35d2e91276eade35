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

    // Reads the inputs at once. With no source: Qt Multimedia, through the dictation module
    // (DictationBackendLoader), which this loads; refreshed whenever its list of inputs changes.
    // Without the module the list stays empty.
    explicit AudioInputDeviceMonitor(Source source = {}, QObject* parent = nullptr);
    ~AudioInputDeviceMonitor() override;

    // The monitor of the computer's inputs, made on first use (which loads the dictation
    // module): ask for it only when the inputs are needed.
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
    Source m_source;
    QList<AudioInputDevice> m_devices;
    std::optional<QString> m_defaultUid;
};
