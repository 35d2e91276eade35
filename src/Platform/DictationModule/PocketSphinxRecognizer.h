#pragma once

#include "Platform/Speech/SpeechModel.h"
#include "Platform/Speech/SpeechRecognizer.h"

#include <QList>
#include <QThread>

class PocketSphinxWorker;

// Recognition with PocketSphinx, decoded on the named thread "Dictation recognition". The
// languages offered are those of the installed models (SpeechModel::installed()). Hints lean
// recognition towards the commands a user is likely to say: their phrases become a command
// model in the cache folder ("Dictation" under AppPaths::caches()) that English tasks
// interpolate with the general model.
class PocketSphinxRecognizer final : public SpeechRecognizer {
    Q_OBJECT

public:
    // The installed models, with the command model in the application's cache folder.
    explicit PocketSphinxRecognizer(QObject* parent = nullptr);
    // Exactly the given models; `cacheFolder` holds the command model.
    PocketSphinxRecognizer(QList<SpeechModel> models, const QString& cacheFolder, QObject* parent = nullptr);
    ~PocketSphinxRecognizer() override;

    // The application's folder for the command model.
    static QString defaultCacheFolder();

    QStringList supportedLocales() const override;
    bool isAvailable() const override;
    void setHints(const QStringList& phrases) override;
    quint64 start(const QString& localeIdentifier, const QStringList& hints) override;
    void appendAudio(const QByteArray& samples) override;
    void endAudio() override;
    void cancel() override;

private:
    QList<SpeechModel> m_models;
    QThread m_thread;
    PocketSphinxWorker* m_worker;
    quint64 m_nextTask = 1;
    quint64 m_task = 0;
    // The task whose reports are passed on: the running one, or the one whose final result is
    // awaited; 0 after a cancel.
    quint64 m_reportedTask = 0;
};
