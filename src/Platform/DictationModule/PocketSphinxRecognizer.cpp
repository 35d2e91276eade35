/*
 * Forwards recognition calls from the owner's thread to a worker object on a private thread, and
 * passes the worker's reports back as signals. Calls cross as queued invocations, so the worker
 * runs them in the order they were made and the caller does not wait for decoding. Two task
 * numbers hold the state: m_task is the task still taking audio, m_reportedTask the one whose
 * reports still count. start() sets both, endAudio() clears only the first so that the final
 * result can still arrive, and cancel() clears both.
 */
#include "Platform/DictationModule/PocketSphinxRecognizer.h"

#include "Platform/AppPaths.h"
#include "Platform/DictationModule/PocketSphinxWorker.h"

#include <QDir>

PocketSphinxRecognizer::PocketSphinxRecognizer(QObject* parent)
    : PocketSphinxRecognizer(SpeechModel::installed(), defaultCacheFolder(), parent)
{
}

PocketSphinxRecognizer::PocketSphinxRecognizer(QList<SpeechModel> models, const QString& cacheFolder, QObject* parent)
    : SpeechRecognizer(parent)
    , m_models(std::move(models))
    , m_worker(new PocketSphinxWorker(m_models, cacheFolder))
{
    m_thread.setObjectName(QStringLiteral("Dictation recognition"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, as moveToThread() requires, so this connection is what deletes it
    // when the thread ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued back to this object's thread; a recogniser that is gone receives nothing.
    // Reports of a cancelled or replaced task are dropped.
    connect(
        m_worker, &PocketSphinxWorker::resultReady, this,
        [this](quint64 task, const QString& text, bool isFinal) {
            if (task != m_reportedTask)
                return;
            // Cleared before the signal goes out, so that a slot which calls start() at once keeps
            // its new number.
            if (isFinal)
                m_reportedTask = 0;
            Q_EMIT resultReady(task, text, isFinal);
        },
        Qt::QueuedConnection);
    connect(
        m_worker, &PocketSphinxWorker::failed, this,
        [this](quint64 task, const QString& description) {
            if (task != m_reportedTask)
                return;
            m_reportedTask = 0;
            Q_EMIT failed(task, description);
        },
        Qt::QueuedConnection);
    m_thread.start();
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    // quit() takes effect once the worker's current call returns; wait() is needed because a
    // QThread must not be destroyed while it runs.
    m_thread.quit();
    m_thread.wait();
}

QString PocketSphinxRecognizer::defaultCacheFolder()
{
    return QDir(AppPaths::caches()).filePath(QStringLiteral("Dictation"));
}

QStringList PocketSphinxRecognizer::supportedLocales() const
{
    QStringList locales;
    for (const SpeechModel& model : m_models)
        locales.append(model.localeIdentifier);
    return locales;
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return !m_models.isEmpty();
}

void PocketSphinxRecognizer::setHints(const QStringList& phrases)
{
    QMetaObject::invokeMethod(m_worker, "setPhrases", Qt::QueuedConnection, Q_ARG(QStringList, phrases));
}

quint64 PocketSphinxRecognizer::start(const QString& localeIdentifier, const QStringList& hints)
{
    cancel();
    // Numbers begin at 1, which leaves 0 to mean that there is no task.
    m_task = m_nextTask++;
    m_reportedTask = m_task;
    QMetaObject::invokeMethod(m_worker, "begin", Qt::QueuedConnection, Q_ARG(quint64, m_task),
                              Q_ARG(QString, localeIdentifier), Q_ARG(QStringList, hints));
    return m_task;
}

void PocketSphinxRecognizer::appendAudio(const QByteArray& samples)
{
    if (m_task == 0 || samples.isEmpty())
        return;
    QMetaObject::invokeMethod(m_worker, "append", Qt::QueuedConnection, Q_ARG(quint64, m_task),
                              Q_ARG(QByteArray, samples));
}

void PocketSphinxRecognizer::endAudio()
{
    if (m_task == 0)
        return;
    QMetaObject::invokeMethod(m_worker, "finish", Qt::QueuedConnection, Q_ARG(quint64, m_task));
    m_task = 0;
}

void PocketSphinxRecognizer::cancel()
{
    // Cleared even when no task takes audio: after endAudio() the final result may still be on its
    // way, and this drops it.
    m_reportedTask = 0;
    if (m_task == 0)
        return;
    QMetaObject::invokeMethod(m_worker, "cancel", Qt::QueuedConnection, Q_ARG(quint64, m_task));
    m_task = 0;
}
