/*
 * Runs one recognition task at a time on a decoder that is kept between tasks. begin() gets the
 * decoder for the locale, brings the command model up to date and opens an utterance; append()
 * feeds it; finish() and cancel() close it, with and without a final result. m_task is the number
 * of the open utterance, and calls that carry another number are ignored. begin() does not close
 * an utterance itself, so the previous task has to be finished or cancelled first.
 */
#include "Platform/DictationModule/PocketSphinxWorker.h"

#include "Platform/DictationModule/PocketSphinxDecoder.h"

#include <QLoggingCategory>
#include <QSet>

#include <cstdint>

Q_LOGGING_CATEGORY(lcRecognition, "Quillora.PocketSphinxRecognizer")

PocketSphinxWorker::PocketSphinxWorker(QList<SpeechModel> models, QString cacheFolder)
    : m_models(std::move(models))
    , m_commandModel(std::move(cacheFolder))
{
}

PocketSphinxWorker::~PocketSphinxWorker() = default;

bool PocketSphinxWorker::ensureDecoder(quint64 task, const QString& localeIdentifier)
{
    if (m_decoder && m_decoder->model().localeIdentifier == localeIdentifier)
        return true;
    // The old decoder goes before the new one is created, so the two are not in memory together.
    // The flag describes the decoder in use, so it falls with it.
    m_decoder.reset();
    m_commandModelLoaded = false;
    const auto model = std::find_if(m_models.cbegin(), m_models.cend(), [&](const SpeechModel& candidate) {
        return candidate.localeIdentifier == localeIdentifier;
    });
    QString error;
    if (model == m_models.cend())
        error = QStringLiteral("No speech model is installed for %1.").arg(localeIdentifier);
    else
        m_decoder = PocketSphinxDecoder::create(*model, &error);
    if (!m_decoder)
        Q_EMIT failed(task, error);
    return bool(m_decoder);
}

const QList<PocketSphinxDecoder::CommonWord>& PocketSphinxWorker::commonWords()
{
    if (!m_commonWords) {
        // Filled with an empty list first, so that a missing English model or an unreadable file
        // also counts as read and is not tried again.
        m_commonWords.emplace();
        const auto english = std::find_if(m_models.cbegin(), m_models.cend(), [](const SpeechModel& model) {
            return model.localeIdentifier.startsWith(QLatin1String("en"));
        });
        if (english != m_models.cend())
            *m_commonWords = PocketSphinxDecoder::commonWords(*english, CommandModelFiles::commonWordCount);
    }
    return *m_commonWords;
}

void PocketSphinxWorker::setPhrases(const QStringList& phrases)
{
    m_phrases = phrases;
    // Written now, while nobody waits for it; loaded by the next English task.
    QString error;
    if (!m_commandModel.writeLanguageModel(m_phrases, commonWords(), &error))
        qCWarning(lcRecognition, "The command model was not written: %s", qUtf8Printable(error));
    m_commandModelLoaded = false;
}

void PocketSphinxWorker::prepareCommandModel(const QStringList& hints)
{
    // The command words are English, and so are their pronunciations.
    if (!m_decoder->model().localeIdentifier.startsWith(QLatin1String("en")))
        return;
    const QSet<QString> known(m_commandModel.vocabulary().cbegin(), m_commandModel.vocabulary().cend());
    QStringList missing;
    for (const QString& hint : hints) {
        const QString word = hint.toLower();
        // Only single new words are taken, compared in lower case: if none is known, the hints
        // "Bold", "bold" and "go to" add just "bold".
        if (!word.isEmpty() && !word.contains(u' ') && !known.contains(word) && !missing.contains(word))
            missing.append(word);
    }
    if (!missing.isEmpty()) {
        // The words stay in m_phrases, so later rewrites include them until setPhrases() replaces
        // the list.
        m_phrases.append(missing);
        QString error;
        if (!m_commandModel.writeLanguageModel(m_phrases, commonWords(), &error))
            qCWarning(lcRecognition, "The command model was not written: %s", qUtf8Printable(error));
        m_commandModelLoaded = false;
    }
    if (m_commandModelLoaded || !m_commandModel.isWritten())
        return;
    QString error;
    // Without it recognition still works, on the general model alone.
    if (!m_commandModel.load(*m_decoder, &error))
        qCWarning(lcRecognition, "The command model was not loaded: %s", qUtf8Printable(error));
    // Set even after a failed load, so that the load is not repeated for each task; a rewrite or a
    // new decoder clears it.
    m_commandModelLoaded = true;
}

void PocketSphinxWorker::begin(quint64 task, const QString& localeIdentifier, const QStringList& hints)
{
    // Stays 0 until the utterance has started, so audio already queued for a task that fails here
    // is ignored by append().
    m_task = 0;
    m_lastHypothesis.clear();
    if (!ensureDecoder(task, localeIdentifier))
        return;
    prepareCommandModel(hints);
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
    // Bytes to samples: 3200 bytes are 1600 samples, a tenth of a second at 16 kHz.
    const auto count = std::size_t(samples.size()) / sizeof(std::int16_t);
    if (!m_decoder->process(reinterpret_cast<const std::int16_t*>(samples.constData()), count)) {
        // Cleared first, so that audio still queued for this task is ignored and the failure is
        // reported once.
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
    // The utterance ends before the hypothesis is read, so the text covers all the audio. It is
    // reported even when empty, since the recogniser is waiting for a final result.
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
