#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Speech recognition that runs on this computer only: audio never leaves it.
//
// One recognition at a time. start() begins a recognition task and returns its number; audio
// is appended as 16 kHz mono signed 16-bit little-endian samples; endAudio() asks for the final
// result; cancel() drops the task. Results and failures name the task they belong to, so that a
// late report of a cancelled task can be told apart from the current one. They are delivered on
// the thread that owns the recogniser (the main thread).
class SpeechRecognizer : public QObject {
    Q_OBJECT

public:
    static constexpr int sampleRate = 16000;

    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    // Locale identifiers ("en-US") that this recogniser can recognise on the device.
    virtual QStringList supportedLocales() const = 0;
    bool supportsOnDeviceRecognition(const QString& localeIdentifier) const
    {
        return supportedLocales().contains(localeIdentifier);
    }
    // Whether recognition can run right now (its model is installed and loads).
    virtual bool isAvailable() const = 0;

    // Phrases the speaker is likely to say (the commands the application knows and the user
    // runs, as words: "git status", "ls dash l a"); recognition leans towards them in every
    // later task. Preparing them may take a while and happens off the calling thread.
    virtual void setHints(const QStringList& phrases) = 0;

    // Begins a task for `localeIdentifier` with words the speaker is likely to use; cancels a
    // running one. Returns the task's number (never 0).
    virtual quint64 start(const QString& localeIdentifier, const QStringList& hints) = 0;
    // Appends audio to the running task; ignored without one.
    virtual void appendAudio(const QByteArray& samples) = 0;
    // No more audio: the task reports its final result (or a failure) and ends.
    virtual void endAudio() = 0;
    // Ends the running task without a final result.
    virtual void cancel() = 0;

Q_SIGNALS:
    // The best transcript so far; the last one of a task is final.
    void resultReady(quint64 task, const QString& text, bool isFinal);
    void failed(quint64 task, const QString& description);
};
