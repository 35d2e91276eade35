#pragma once

#include "Platform/Speech/SpeechRecognizer.h"

#include <QPointer>
#include <QThread>

class PocketSphinxWorker;

// Recognition with PocketSphinx and its US English model, decoded on the named thread
// "Dictation recognition". Only "en-US" is offered. Hints lean the general language model
// towards their words (those the dictionary knows).
class PocketSphinxRecognizer final : public SpeechRecognizer {
    Q_OBJECT

public:
    // An empty folder: the installed model.
    explicit PocketSphinxRecognizer(const QString& modelFolder = {}, QObject* parent = nullptr);
    ~PocketSphinxRecognizer() override;

    QStringList supportedLocales() const override;
    bool isAvailable() const override;
    quint64 start(const QString& localeIdentifier, const QStringList& hints) override;
    void appendAudio(const QByteArray& samples) override;
    void endAudio() override;
    void cancel() override;

private:
    QString m_modelFolder;
    QThread m_thread;
    PocketSphinxWorker* m_worker;
    quint64 m_nextTask = 1;
    quint64 m_task = 0;
    // The task whose reports are passed on: the running one, or the one whose final result is
    // awaited; 0 after a cancel.
    quint64 m_reportedTask = 0;
};
