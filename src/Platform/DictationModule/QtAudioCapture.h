#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

// Capture through Qt Multimedia's QAudioSource (PulseAudio or PipeWire underneath), asking the
// sound server for 16 kHz mono 16-bit samples.
class QtAudioCapture final : public AudioCapture {
    Q_OBJECT

public:
    explicit QtAudioCapture(QObject* parent = nullptr);
    ~QtAudioCapture() override;

    QString start(const QString& uid) override;
    void stop() override;

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
};
