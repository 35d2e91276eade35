#include "Platform/Speech/PocketSphinxRecognizer.h"

#include "Platform/Speech/PocketSphinxDecoder.h"
#include "Platform/Speech/PocketSphinxWorker.h"

PocketSphinxRecognizer::PocketSphinxRecognizer(const QString& modelFolder, QObject* parent)
    : SpeechRecognizer(parent)
    , m_modelFolder(modelFolder.isEmpty() ? PocketSphinxDecoder::defaultModelFolder() : modelFolder)
    , m_worker(new PocketSphinxWorker(m_modelFolder))
{
    m_thread.setObjectName(QStringLiteral("Dictation recognition"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued back to this object's thread; a recogniser that is gone receives nothing.
    // Reports of a cancelled or replaced task are dropped.
    connect(
        m_worker, &PocketSphinxWorker::resultReady, this,
        [this](quint64 task, const QString& text, bool isFinal) {
            if (task != m_reportedTask)
                return;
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
    m_thread.quit();
    m_thread.wait();
}

QStringList PocketSphinxRecognizer::supportedLocales() const
{
    return {QStringLiteral("en-US")};
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return PocketSphinxDecoder::modelInstalled(m_modelFolder);
}

quint64 PocketSphinxRecognizer::start(const QString& localeIdentifier, const QStringList& hints)
{
    Q_UNUSED(localeIdentifier)
    cancel();
    m_task = m_nextTask++;
    m_reportedTask = m_task;
    QMetaObject::invokeMethod(m_worker, "begin", Qt::QueuedConnection, Q_ARG(quint64, m_task), Q_ARG(QStringList, hints));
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
    m_reportedTask = 0;
    if (m_task == 0)
        return;
    QMetaObject::invokeMethod(m_worker, "cancel", Qt::QueuedConnection, Q_ARG(quint64, m_task));
    m_task = 0;
    m_reportedTask = 0;
}
