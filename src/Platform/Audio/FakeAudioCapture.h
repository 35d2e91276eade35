#pragma once

#include "Platform/Audio/AudioCapture.h"

// A capture that records nothing until a test pushes samples with deliver().
class FakeAudioCapture final : public AudioCapture {
    Q_OBJECT

public:
    using AudioCapture::AudioCapture;

    QString start(const QString& uid) override;
    void stop() override;

    void deliver(const QByteArray& samples) { Q_EMIT samplesReady(samples); }
    void fail(const QString& description) { Q_EMIT failed(description); }

    // What start() answers next; empty succeeds.
    QString startError;
    bool isRunning = false;
    QString openedUid;
};
