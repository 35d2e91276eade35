#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Records one audio input as 16 kHz mono signed 16-bit samples, delivered on the main thread
// in pieces of about 64 ms.
class AudioCapture : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AudioCapture() override = default;

    // Opens the input named `uid` (empty: the system default) and starts recording. Returns an
    // empty string on success, otherwise what went wrong.
    virtual QString start(const QString& uid) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void samplesReady(const QByteArray& samples);
    // Recording ended by itself (the device went away).
    void failed(const QString& description);
};
