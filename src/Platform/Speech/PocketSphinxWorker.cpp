#include "Platform/Speech/PocketSphinxWorker.h"

#include "Platform/Speech/PocketSphinxDecoder.h"

#include <cstdint>

PocketSphinxWorker::PocketSphinxWorker(QString modelFolder)
    : m_modelFolder(std::move(modelFolder))
{
}

PocketSphinxWorker::~PocketSphinxWorker() = default;

bool PocketSphinxWorker::ensureDecoder(quint64 task)
{
    if (m_decoder)
        return true;
    QString error;
    m_decoder = PocketSphinxDecoder::create(m_modelFolder, &error);
    if (!m_decoder)
        Q_EMIT failed(task, error);
    return bool(m_decoder);
}

void PocketSphinxWorker::begin(quint64 task, const QStringList& hints)
{
    m_task = 0;
    m_lastHypothesis.clear();
    if (!ensureDecoder(task))
        return;
    // Without the hints recognition still works, on the general model alone.
    m_decoder->setHints(hints);
    if (!m_decoder->beginUtterance()) {
        Q_EMIT failed(task, QStringLiteral("The speech decoder did not start."));
        return;
    }
    m_task = task;
}

void PocketSphinxWorker::append(quint64 task, const QByteArray& samples)
{
    if (task != m_task || task == 0)
        return;
    const auto count = std::size_t(samples.size()) / sizeof(std::int16_t);
    if (!m_decoder->process(reinterpret_cast<const std::int16_t*>(samples.constData()), count)) {
        m_task = 0;
        m_decoder->endUtterance();
        Q_EMIT failed(task, QStringLiteral("The speech decoder could not process the audio."));
        return;
    }
    const QString hypothesis = m_decoder->hypothesis();
    if (hypothesis != m_lastHypothesis) {
        m_lastHypothesis = hypothesis;
        Q_EMIT resultReady(task, hypothesis, false);
    }
}

void PocketSphinxWorker::finish(quint64 task)
{
    if (task != m_task || task == 0)
        return;
    m_task = 0;
    m_decoder->endUtterance();
    Q_EMIT resultReady(task, m_decoder->hypothesis(), true);
}

void PocketSphinxWorker::cancel(quint64 task)
{
    if (task != m_task || task == 0)
        return;
    m_task = 0;
    m_decoder->endUtterance();
}
