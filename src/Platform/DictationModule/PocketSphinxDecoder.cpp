/*
 * Wraps one PocketSphinx decoder that switches between two named searches, one general and one for
 * commands. create() loads the acoustic model and dictionary; useGeneralModel() or
 * useCommandModel() then picks a search, and beginUtterance() falls back to the general one if
 * none is set. Audio runs through beginUtterance(), process() and endUtterance(), and hypothesis()
 * gives the words heard. Both model switches are refused while an utterance is open. The state
 * these calls share sits in Handles.
 */
#include "Platform/DictationModule/PocketSphinxDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

Q_LOGGING_CATEGORY(lcSpeech, "Quillora.PocketSphinxDecoder")

namespace {

constexpr const char* generalSearch = "general";
constexpr const char* commandSearch = "commands";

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

// Owns the library's config and decoder, so both are released even when create() gives up halfway,
// with a config but no decoder.
struct PocketSphinxDecoder::Handles {
    SpeechModel model;
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    // While this is set, neither model can be switched to; process() and endUtterance() return
    // false without it.
    bool inUtterance = false;
    // Set once the general model has loaded and not cleared, so its file is not loaded again. It
    // also tells useCommandModel() that an existing search needs the new words.
    bool hasGeneralSearch = false;
    bool usesCommandModel = false;

    ~Handles()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoder::create(const SpeechModel& model, QString* error,
                                                                 const QStringList& extraArguments)
{
    silenceLibraryLog();
    const QByteArray hmm = QFile::encodeName(model.acousticModel);
    const QByteArray dict = QFile::encodeName(model.dictionary);
    auto handles = std::make_unique<Handles>();
    handles->model = model;
    // No language model yet: the one in use is chosen before the first utterance.
    QList<QByteArray> arguments{"-hmm", hmm, "-dict", dict, "-samprate", "16000"};
    for (const QString& argument : extraArguments)
        arguments.append(argument.toUtf8());
    std::vector<char*> argv{const_cast<char*>("quillora")};
    // These pointers lead into `arguments`, so the list must not change between here and the
    // parse. The entry before them takes the place of the program name.
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    // FALSE turns strict parsing off: an unknown or repeated argument does not by itself fail the
    // parse.
    handles->config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), FALSE);
    if (handles->config)
        handles->decoder = ps_init(handles->config);
    if (!handles->decoder) {
        if (error)
            *error = QStringLiteral("The speech model could not be loaded.");
        return nullptr;
    }
    return std::unique_ptr<PocketSphinxDecoder>(new PocketSphinxDecoder(std::move(handles)));
}

QList<PocketSphinxDecoder::CommonWord> PocketSphinxDecoder::commonWords(const SpeechModel& model, int count)
{
    silenceLibraryLog();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, static_cast<const char*>(nullptr));
    logmath_t* logMath = logmath_init(1.0001, 0, 0);
    const QByteArray path = QFile::encodeName(model.languageModel);
    // Reads the language model alone, without a decoder or acoustic model. If it cannot be read,
    // the result is an empty list.
    ngram_model_t* general = config && logMath ? ngram_model_read(config, path.constData(), NGRAM_AUTO, logMath) : nullptr;
    QList<CommonWord> words;
    if (general) {
        // Word ids run from 0 to the number of unigrams.
        const int32 unigrams = int32(ngram_model_get_counts(general)[0]);
        for (int32 id = 0; id < unigrams; ++id) {
            const char* text = ngram_word(general, id);
            const QString word = text ? QString::fromUtf8(text) : QString();
            // Keeps words such as "don't" and drops markers such as "<s>", as well as words with
            // digits or capitals.
            const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || c == u'\'';
            });
            if (!plain)
                continue;
            // A gram of one word makes the score its unigram probability, free of context.
            const char* const gram[] = {text};
            const int32 score = ngram_prob(general, gram, 1);
            // The score is an integer logarithm in logMath's base, so it goes through log10: a
            // log10 of -3 gives 0.001.
            words.append({word, std::pow(10.0, logmath_log_to_log10(logMath, score))});
        }
        ngram_model_free(general);
    }
    if (logMath)
        logmath_free(logMath);
    if (config)
        cmd_ln_free_r(config);
    // A stable sort keeps words of equal probability in id order, so the cut below picks the same
    // words each time.
    std::stable_sort(words.begin(), words.end(),
                     [](const CommonWord& a, const CommonWord& b) { return a.probability > b.probability; });
    // A negative count passes this test even for an empty list, and is raised to 0 for the resize.
    if (words.size() > count)
        words.resize(std::max(count, 0));
    return words;
}

PocketSphinxDecoder::PocketSphinxDecoder(std::unique_ptr<Handles> handles)
    : m_handles(std::move(handles))
{
}

PocketSphinxDecoder::~PocketSphinxDecoder() = default;

const SpeechModel& PocketSphinxDecoder::model() const
{
    return m_handles->model;
}

bool PocketSphinxDecoder::beginUtterance()
{
    // An utterance needs an active search. If none has been chosen yet, the general model is
    // loaded now, which can make the first call slow.
    if (!ps_get_search(m_handles->decoder) && !useGeneralModel())
        return false;
    // An utterance left open is closed first, since the library does not start one inside another;
    // its outcome is ignored.
    if (m_handles->inUtterance)
        ps_end_utt(m_handles->decoder);
    m_handles->inUtterance = ps_start_utt(m_handles->decoder) >= 0;
    return m_handles->inUtterance;
}

bool PocketSphinxDecoder::process(const std::int16_t* samples, std::size_t count)
{
    // An empty block is no error: the answer is then just whether an utterance is open.
    if (!m_handles->inUtterance || count == 0)
        return m_handles->inUtterance;
    // The two FALSE flags ask for the search to run as audio arrives, and say that this block is
    // not the whole utterance.
    return ps_process_raw(m_handles->decoder, samples, count, FALSE, FALSE) >= 0;
}

bool PocketSphinxDecoder::endUtterance()
{
    if (!m_handles->inUtterance)
        return false;
    // Cleared before the call, so a failure to end still leaves the models free to be switched.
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
        // "make(2)" becomes "make". The test is above 0, not from 0, so a word that starts with a
        // parenthesis is not cut to nothing.
        if (const qsizetype paren = word.indexOf(u'('); paren > 0)
            word.truncate(paren);
        words.append(word);
    }
    return words.join(u' ');
}

QString PocketSphinxDecoder::phones(const QString& word)
{
    char* phones = ps_lookup_word(m_handles->decoder, word.toUtf8().constData());
    if (!phones)
        return {};
    const QString result = QString::fromUtf8(phones);
    // The looked-up string belongs to the caller, so it is copied and then released with the
    // library's own function.
    ckd_free(phones);
    return result;
}

bool PocketSphinxDecoder::useGeneralModel()
{
    if (m_handles->inUtterance)
        return false;
    // Loaded on first need, so a decoder that decodes only with the command model is spared the
    // general one.
    if (!m_handles->hasGeneralSearch) {
        const QByteArray path = QFile::encodeName(m_handles->model.languageModel);
        if (ps_set_lm_file(m_handles->decoder, generalSearch, path.constData()) < 0)
            return false;
        m_handles->hasGeneralSearch = true;
    }
    if (ps_set_search(m_handles->decoder, generalSearch) < 0)
        return false;
    m_handles->usesCommandModel = false;
    return true;
}

bool PocketSphinxDecoder::usesCommandModel() const
{
    return m_handles->usesCommandModel;
}

bool PocketSphinxDecoder::useCommandModel(const QString& arpaPath, const QMap<QString, QStringList>& pronunciations)
{
    if (m_handles->inUtterance)
        return false;
    // Checked before the dictionary is touched, so a missing file leaves the decoder as it was.
    if (!QFileInfo(arpaPath).isReadable()) {
        qCWarning(lcSpeech, "The command model could not be read");
        return false;
    }
    // New words go into the dictionary before the search that uses them is made, or it leaves
    // them out. A search that exists already (the general one) is brought up to date once, with
    // the last word.
    QStringList names;
    QList<QByteArray> phoneStrings;
    for (auto it = pronunciations.cbegin(); it != pronunciations.cend(); ++it) {
        // Words the decoder knows are skipped, so loading a model again does not add its
        // pronunciations twice.
        if (!phones(it.key()).isEmpty())
            continue;
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            // `names` and `phoneStrings` grow together, and the loop below pairs them by index.
            names.append(i == 0 ? it.key() : QStringLiteral("%1(%2)").arg(it.key()).arg(i + 1));
            phoneStrings.append(it.value()[i].toUtf8());
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // With three names and a general search, the update flag is FALSE, FALSE, TRUE; without
        // that search it is FALSE throughout.
        const bool last = i + 1 == names.size();
        if (ps_add_word(m_handles->decoder, names[i].toUtf8().constData(), phoneStrings[i].constData(),
                        last && m_handles->hasGeneralSearch ? TRUE : FALSE)
            < 0)
            qCWarning(lcSpeech, "A pronunciation could not be added");
    }
    // Replacing a search of the same name frees the old one.
    if (ps_set_lm_file(m_handles->decoder, commandSearch, QFile::encodeName(arpaPath).constData()) < 0) {
        qCWarning(lcSpeech, "The command model could not be read");
        return false;
    }
    if (ps_set_search(m_handles->decoder, commandSearch) < 0)
        return false;
    // Set only after the switch has succeeded, so a failure above leaves the flag at its earlier
    // value.
    m_handles->usesCommandModel = true;
    return true;
}
