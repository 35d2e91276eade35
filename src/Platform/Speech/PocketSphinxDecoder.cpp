#include "Platform/Speech/PocketSphinxDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <cmath>

#include <cstdio>
#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

namespace {

// PocketSphinx logs every model detail to stderr; keep quiet unless asked otherwise.
void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("QUILLORA_SPEECH_LOG"))
            err_set_logfp(nullptr);
    });
}

} // namespace

struct PocketSphinxDecoder::Handles {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    bool inUtterance = false;
    QString languageModel;
    QStringList hints;

    ~Handles()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

QString PocketSphinxDecoder::defaultModelFolder()
{
    const QString overridden = qEnvironmentVariable("QUILLORA_SPEECH_MODEL");
    return overridden.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : overridden;
}

bool PocketSphinxDecoder::modelInstalled(const QString& modelFolder)
{
    const QDir dir(modelFolder);
    return QFileInfo(dir.filePath(QStringLiteral("en-us/mdef"))).isFile()
        && QFileInfo(dir.filePath(QStringLiteral("en-us.lm.bin"))).isFile()
        && QFileInfo(dir.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile();
}

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoder::create(const QString& modelFolder, QString* error)
{
    silenceLibraryLog();
    if (!modelInstalled(modelFolder)) {
        if (error)
            *error = QStringLiteral("The US English speech model is not installed (%1).").arg(modelFolder);
        return nullptr;
    }
    const QDir dir(modelFolder);
    const QByteArray hmm = QFile::encodeName(dir.filePath(QStringLiteral("en-us")));
    const QByteArray lm = QFile::encodeName(dir.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dict = QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
    auto handles = std::make_unique<Handles>();
    handles->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                  dict.constData(), "-samprate", "16000", static_cast<const char*>(nullptr));
    if (handles->config)
        handles->decoder = ps_init(handles->config);
    handles->languageModel = QString::fromLocal8Bit(lm);
    if (!handles->decoder) {
        if (error)
            *error = QStringLiteral("The speech model could not be loaded.");
        return nullptr;
    }
    return std::unique_ptr<PocketSphinxDecoder>(new PocketSphinxDecoder(std::move(handles)));
}

PocketSphinxDecoder::PocketSphinxDecoder(std::unique_ptr<Handles> handles)
    : m_handles(std::move(handles))
{
}

PocketSphinxDecoder::~PocketSphinxDecoder() = default;

bool PocketSphinxDecoder::beginUtterance()
{
    if (m_handles->inUtterance)
        ps_end_utt(m_handles->decoder);
    m_handles->inUtterance = ps_start_utt(m_handles->decoder) >= 0;
    return m_handles->inUtterance;
}

bool PocketSphinxDecoder::process(const std::int16_t* samples, std::size_t count)
{
    if (!m_handles->inUtterance || count == 0)
        return m_handles->inUtterance;
    return ps_process_raw(m_handles->decoder, samples, count, FALSE, FALSE) >= 0;
}

bool PocketSphinxDecoder::endUtterance()
{
    if (!m_handles->inUtterance)
        return false;
    m_handles->inUtterance = false;
    return ps_end_utt(m_handles->decoder) >= 0;
}

QString PocketSphinxDecoder::hypothesis()
{
    int32 score = 0;
    const char* text = ps_get_hyp(m_handles->decoder, &score);
    if (!text)
        return {};
    // Alternative pronunciations come back as "word(2)"; fillers as "<sil>" or "[noise]".
    QStringList words;
    for (QString word : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(u'<') || word.startsWith(u'['))
            continue;
        if (const qsizetype paren = word.indexOf(u'('); paren > 0)
            word.truncate(paren);
        words.append(word);
    }
    return words.join(u' ');
}

QStringList PocketSphinxDecoder::unknownWords(const QStringList& words)
{
    QStringList unknown;
    for (const QString& word : words) {
        char* phones = ps_lookup_word(m_handles->decoder, word.toLower().toUtf8().constData());
        if (!phones)
            unknown.append(word);
        else
            ckd_free(phones);
    }
    return unknown;
}

namespace {

constexpr const char* generalSearch = "_default";
constexpr const char* hintedSearch = "hinted";
// The share of the hint model in the interpolation: enough to tip close calls towards a hint,
// not so much that ordinary words turn into hints.
constexpr float hintWeight = 0.4f;

} // namespace

bool PocketSphinxDecoder::setHints(const QStringList& words)
{
    if (m_handles->inUtterance)
        return false;
    QStringList known;
    const QStringList unknown = unknownWords(words);
    for (const QString& word : words) {
        const QString lower = word.toLower();
        if (!unknown.contains(word) && !known.contains(lower) && !lower.contains(u' '))
            known.append(lower);
    }
    if (known == m_handles->hints)
        return true;
    m_handles->hints = known;
    if (known.isEmpty())
        return ps_set_search(m_handles->decoder, generalSearch) >= 0;

    // A unigram model in ARPA form, each word equally likely.
    QTemporaryFile arpa;
    if (!arpa.open())
        return false;
    {
        QTextStream out(&arpa);
        const double logProbability = std::log10(1.0 / double(known.size() + 1));
        out << "\\data\\\nngram 1=" << known.size() + 2 << "\n\n\\1-grams:\n";
        out << QString::number(logProbability, 'f', 4) << " </s>\n-99 <s> 0\n";
        for (const QString& word : known)
            out << QString::number(logProbability, 'f', 4) << ' ' << word << " 0\n";
        out << "\n\\end\\\n";
    }
    arpa.flush();
    logmath_t* logMath = ps_get_logmath(m_handles->decoder);
    ngram_model_t* general = ngram_model_read(m_handles->config, QFile::encodeName(m_handles->languageModel).constData(),
                                              NGRAM_AUTO, logMath);
    ngram_model_t* hinted = ngram_model_read(m_handles->config, QFile::encodeName(arpa.fileName()).constData(),
                                             NGRAM_ARPA, logMath);
    if (!general || !hinted) {
        if (general)
            ngram_model_free(general);
        if (hinted)
            ngram_model_free(hinted);
        return false;
    }
    ngram_model_t* models[2] = {general, hinted};
    char generalName[] = "general";
    char hintName[] = "hints";
    char* names[2] = {generalName, hintName};
    const float32 weights[2] = {1.0f - hintWeight, hintWeight};
    ngram_model_t* set = ngram_model_set_init(m_handles->config, models, names, weights, 2);
    if (!set) {
        ngram_model_free(general);
        ngram_model_free(hinted);
        return false;
    }
    // The set owns both models; a search that is added keeps the set (replacing one of the same
    // name frees the old one).
    if (ps_set_lm(m_handles->decoder, hintedSearch, set) < 0) {
        ngram_model_free(set);
        return false;
    }
    return ps_set_search(m_handles->decoder, hintedSearch) >= 0;
}
