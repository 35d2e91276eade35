#pragma once

#include "Platform/Speech/SpeechRecognizer.h"

// A recogniser that hears what a test tells it: hear() reports a result of the current (or a
// given) task, fail() a failure. It records the audio and the calls it received.
class FakeSpeechRecognizer final : public SpeechRecognizer {
    Q_OBJECT

public:
    using SpeechRecognizer::SpeechRecognizer;

    QStringList supportedLocales() const override { return locales; }
    bool isAvailable() const override { return available; }
    void setHints(const QStringList& phrases) override { hintPhrases = phrases; }
    quint64 start(const QString& localeIdentifier, const QStringList& hints) override;
    void appendAudio(const QByteArray& samples) override { audio += samples; }
    void endAudio() override { ++endedCount; }
    void cancel() override { ++cancelledCount; }

    void hear(const QString& text, bool isFinal = false) { Q_EMIT resultReady(task, text, isFinal); }
    void hear(quint64 from, const QString& text, bool isFinal) { Q_EMIT resultReady(from, text, isFinal); }
    void fail(const QString& description) { Q_EMIT failed(task, description); }

    QStringList locales{QStringLiteral("en-US")};
    bool available = true;
    quint64 task = 0;
    QString startedLocale;
    QStringList startedHints;
    QStringList hintPhrases;
    QByteArray audio;
    int endedCount = 0;
    int cancelledCount = 0;
};
