// How well dictation hears shell commands, and how fast: a table of spoken command phrases,
// synthesised by espeak-ng in two voices at two speeds, recognised by PocketSphinx with its
// general US English model alone ("general") and with the command model that the application
// builds from its command knowledge ("commands"), then passed through the shell formatter. The
// application's way before the command model ("previous") is rebuilt here for comparison.
//
// For each model it prints, per voice and speed, the share of phrases typed exactly as
// expected after formatting, the word error rate of the recogniser's own words against the
// spoken words, and the time per utterance: all of its decoding (the audio fed as fast as it
// goes, in 100 ms pieces, asking for the partial result after each, as the application does),
// and the part after the audio ended (the wait a user sees). Times are wall-clock and the
// decoding thread's CPU time; run it pinned to one core to measure one core:
//
//     taskset -c 2 build/bench/bench_dictationrecognition
//
// Options: --phrases N (the first N phrases only), --verbose (every phrase with what was
// heard), --model general|commands (one model only), --voice NAME WPM (instead of the default
// voices; repeatable), --decoder "ARGS" (PocketSphinx settings for the application's decoder,
// as on its command line: "-beam 1e-60 -lw 8").
// Needs the pocketsphinx-en-us model, espeak-ng and sox; says so and exits 0 without them.
#include "Platform/DictationModule/CommandModelFiles.h"
#include "Services/Dictation/DictationVocabulary.h"
#include "Platform/DictationModule/PocketSphinxDecoder.h"
#include "Platform/Speech/SpeechModel.h"
#include "Services/Dictation/DictationCommandPhrases.h"
#include "Services/Dictation/ShellDictationFormatter.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <ctime>
#include <optional>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

namespace {

struct Phrase {
    const char* spoken;   // what the speaker says
    const char* expected; // what should be typed
};

// Lines people dictate into a shell, with the line the formatter makes of a perfect hearing.
const Phrase phrases[] = {
    {"git status", "git status"},
    {"git push", "git push"},
    {"git pull", "git pull"},
    {"git diff", "git diff"},
    {"git log dash dash oneline", "git log --oneline"},
    {"git checkout dash b feature", "git checkout -b feature"},
    {"git stash pop", "git stash pop"},
    {"git branch dash a", "git branch -a"},
    {"git commit dash dash amend", "git commit --amend"},
    {"ls dash l a", "ls -la"},
    {"ls dash l h", "ls -lh"},
    {"cd dot dot", "cd .."},
    {"cd tilde slash projects", "cd ~/projects"},
    {"ls tilde slash documents", "ls ~/documents"},
    {"make install", "make install"},
    {"make test", "make test"},
    {"docker ps", "docker ps"},
    {"docker compose up", "docker compose up"},
    {"npm install", "npm install"},
    {"npm run build", "npm run build"},
    {"sudo apt update", "sudo apt update"},
    {"grep dash r error", "grep -r error"},
    {"cat file dot txt pipe grep error", "cat file.txt | grep error"},
    {"ps aux pipe grep python", "ps aux | grep python"},
    {"mkdir dash p build", "mkdir -p build"},
    {"rm dash r f build", "rm -rf build"},
    {"tail dash f app dot log", "tail -f app.log"},
    {"kubectl get pods", "kubectl get pods"},
    {"systemctl status ssh", "systemctl status ssh"},
    {"history pipe grep git", "history | grep git"},
    {"ls greater than out dot txt", "ls > out.txt"},
    {"cargo build", "cargo build"},
    {"df dash h", "df -h"},
    {"du dash s h", "du -sh"},
    {"pip install requests", "pip install requests"},
    {"echo hello world", "echo hello world"},
    {"docker run dash i t ubuntu", "docker run -it ubuntu"},
    {"sort pipe uniq dash c", "sort | uniq -c"},
    {"htop", "htop"},
    {"pwd", "pwd"},
};

struct Voice {
    const char* name;
    int wordsPerMinute;
};

// A Klatt voice and a formant voice of espeak-ng's US English, each slow and at espeak-ng's
// default pace.
std::vector<Voice> voices = {
    {"en-us+klatt", 130},
    {"en-us+klatt", 175},
    {"en-us+f2", 130},
    {"en-us+f2", 175},
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Word-level edit distance.
int wordErrors(const QStringList& reference, const QStringList& heard)
{
    std::vector<int> row(std::size_t(heard.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({row[std::size_t(j)] + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(heard.size())];
}

// The three ways of hearing compared: the general model alone, the general model leaning
// towards the built-in hint words as the application did before it had a command model
// (a unigram model of the words, interpolated at 0.4; rebuilt here as it was), and the command
// model the application uses now.
class Recogniser {
public:
    virtual ~Recogniser() = default;
    virtual void begin() = 0;
    virtual void process(const std::int16_t* samples, std::size_t count) = 0;
    virtual void end() = 0;
    virtual QString hypothesis() = 0;
};

class CurrentRecogniser final : public Recogniser {
public:
    explicit CurrentRecogniser(std::unique_ptr<PocketSphinxDecoder> decoder)
        : m_decoder(std::move(decoder))
    {
    }
    void begin() override { m_decoder->beginUtterance(); }
    void process(const std::int16_t* samples, std::size_t count) override { m_decoder->process(samples, count); }
    void end() override { m_decoder->endUtterance(); }
    QString hypothesis() override { return m_decoder->hypothesis(); }

private:
    std::unique_ptr<PocketSphinxDecoder> m_decoder;
};

class PreviousRecogniser final : public Recogniser {
public:
    static std::unique_ptr<PreviousRecogniser> create(const SpeechModel& model, const QTemporaryDir& folder)
    {
        auto recogniser = std::unique_ptr<PreviousRecogniser>(new PreviousRecogniser);
        const QByteArray hmm = QFile::encodeName(model.acousticModel);
        const QByteArray lm = QFile::encodeName(model.languageModel);
        const QByteArray dict = QFile::encodeName(model.dictionary);
        recogniser->m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                           "-dict", dict.constData(), "-samprate", "16000",
                                           static_cast<const char*>(nullptr));
        recogniser->m_decoder = recogniser->m_config ? ps_init(recogniser->m_config) : nullptr;
        if (!recogniser->m_decoder)
            return nullptr;
        // A unigram model of the hint words the dictionary knows, each equally likely.
        QStringList known;
        for (const QString& word : DictationVocabulary::hints()) {
            char* phones = ps_lookup_word(recogniser->m_decoder, word.toUtf8().constData());
            if (phones && !known.contains(word))
                known.append(word);
            ckd_free(phones);
        }
        const QString path = folder.filePath(QStringLiteral("hints.lm"));
        QFile arpa(path);
        if (!arpa.open(QIODevice::WriteOnly))
            return nullptr;
        QTextStream out(&arpa);
        const double logProbability = std::log10(1.0 / double(known.size() + 1));
        out << "\\data\\\nngram 1=" << known.size() + 2 << "\n\n\\1-grams:\n";
        out << QString::number(logProbability, 'f', 4) << " </s>\n-99 <s> 0\n";
        for (const QString& word : known)
            out << QString::number(logProbability, 'f', 4) << ' ' << word << " 0\n";
        out << "\n\\end\\\n";
        out.flush();
        arpa.close();
        logmath_t* logMath = ps_get_logmath(recogniser->m_decoder);
        ngram_model_t* general = ngram_model_read(recogniser->m_config, lm.constData(), NGRAM_AUTO, logMath);
        ngram_model_t* hinted =
            ngram_model_read(recogniser->m_config, QFile::encodeName(path).constData(), NGRAM_ARPA, logMath);
        if (!general || !hinted)
            return nullptr;
        ngram_model_t* models[2] = {general, hinted};
        char generalName[] = "general";
        char hintName[] = "hints";
        char* names[2] = {generalName, hintName};
        const float32 weights[2] = {0.6f, 0.4f};
        ngram_model_t* set = ngram_model_set_init(recogniser->m_config, models, names, weights, 2);
        if (!set || ps_set_lm(recogniser->m_decoder, "hinted", set) < 0
            || ps_set_search(recogniser->m_decoder, "hinted") < 0)
            return nullptr;
        return recogniser;
    }
    ~PreviousRecogniser() override
    {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }
    void begin() override { ps_start_utt(m_decoder); }
    void process(const std::int16_t* samples, std::size_t count) override
    {
        ps_process_raw(m_decoder, samples, count, FALSE, FALSE);
    }
    void end() override { ps_end_utt(m_decoder); }
    QString hypothesis() override
    {
        int32 score = 0;
        const char* text = ps_get_hyp(m_decoder, &score);
        QStringList words;
        for (QString word : QString::fromUtf8(text ? text : "").split(u' ', Qt::SkipEmptyParts)) {
            if (word.startsWith(u'<') || word.startsWith(u'['))
                continue;
            if (const qsizetype paren = word.indexOf(u'('); paren > 0)
                word.truncate(paren);
            words.append(word);
        }
        return words.join(u' ');
    }

private:
    PreviousRecogniser() = default;
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;
};

struct Outcome {
    QString heard;
    double decodeWall = 0;
    double decodeCpu = 0;
    double finishWall = 0;
};

Outcome recognise(Recogniser& decoder, const QByteArray& audio)
{
    Outcome outcome;
    const auto* samples = reinterpret_cast<const std::int16_t*>(audio.constData());
    const std::size_t count = std::size_t(audio.size()) / sizeof(std::int16_t);
    constexpr std::size_t piece = 1600; // 100 ms
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadSeconds();
    decoder.begin();
    for (std::size_t offset = 0; offset < count; offset += piece) {
        decoder.process(samples + offset, std::min(piece, count - offset));
        decoder.hypothesis();
    }
    QElapsedTimer finish;
    finish.start();
    decoder.end();
    outcome.heard = decoder.hypothesis();
    outcome.finishWall = double(finish.nsecsElapsed()) / 1e9;
    outcome.decodeWall = double(wall.nsecsElapsed()) / 1e9;
    outcome.decodeCpu = threadSeconds() - cpu;
    return outcome;
}

struct Totals {
    int phrases = 0;
    int exact = 0;
    int words = 0;
    int errors = 0;
    std::vector<double> decodeWall;
    std::vector<double> decodeCpu;
    std::vector<double> finishWall;
    double audioSeconds = 0;
};

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / double(values.size());
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void printRow(const char* model, const QString& condition, const Totals& totals)
{
    std::printf("%-9s %-18s %5.1f%% %6.1f%%  %6.3f %6.3f %6.3f  %6.3f %6.3f  %5.2f\n", model,
                qUtf8Printable(condition), 100.0 * totals.exact / std::max(1, totals.phrases),
                100.0 * totals.errors / std::max(1, totals.words), mean(totals.decodeWall),
                percentile(totals.decodeWall, 0.95),
                *std::max_element(totals.decodeWall.begin(), totals.decodeWall.end()), mean(totals.decodeCpu),
                mean(totals.finishWall),
                std::accumulate(totals.decodeCpu.begin(), totals.decodeCpu.end(), 0.0)
                    / std::max(1e-9, totals.audioSeconds));
}

void add(Totals& into, const Totals& from)
{
    into.phrases += from.phrases;
    into.exact += from.exact;
    into.words += from.words;
    into.errors += from.errors;
    into.decodeWall.insert(into.decodeWall.end(), from.decodeWall.begin(), from.decodeWall.end());
    into.decodeCpu.insert(into.decodeCpu.end(), from.decodeCpu.begin(), from.decodeCpu.end());
    into.finishWall.insert(into.finishWall.end(), from.finishWall.begin(), from.finishWall.end());
    into.audioSeconds += from.audioSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int phraseCount = int(std::size(phrases));
    bool verbose = false;
    QStringList decoderArguments;
    QString only;
    bool customVoices = false;
    static QList<QByteArray> voiceNames;
    voiceNames.reserve(16);
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--phrases") && i + 1 < arguments.size())
            phraseCount = std::clamp(arguments[++i].toInt(), 1, phraseCount);
        else if (arguments[i] == QLatin1String("--decoder") && i + 1 < arguments.size())
            decoderArguments = arguments[++i].split(u' ', Qt::SkipEmptyParts);
        else if (arguments[i] == QLatin1String("--verbose"))
            verbose = true;
        else if (arguments[i] == QLatin1String("--voice") && i + 2 < arguments.size()) {
            if (!customVoices) {
                voices.clear();
                customVoices = true;
            }
            voiceNames.append(arguments[++i].toUtf8());
            voices.push_back({voiceNames.back().constData(), arguments[++i].toInt()});
        } else if (arguments[i] == QLatin1String("--model") && i + 1 < arguments.size())
            only = arguments[++i];
    }

    const QList<SpeechModel> models = SpeechModel::installed();
    const auto english = std::find_if(models.cbegin(), models.cend(),
                                      [](const SpeechModel& model) { return model.localeIdentifier == "en-US"; });
    if (english == models.cend() || synthesiseSpeech(QStringLiteral("test")).isEmpty()) {
        std::printf("SKIPPED: needs the pocketsphinx-en-us model, espeak-ng and sox\n");
        return 0;
    }

    // The expected lines are what the formatter makes of the spoken words.
    for (int i = 0; i < phraseCount; ++i) {
        const QString formatted = ShellDictationFormatter::format(QString::fromUtf8(phrases[i].spoken));
        if (formatted != QString::fromUtf8(phrases[i].expected))
            std::printf("note: \"%s\" formats as \"%s\", not \"%s\"\n", phrases[i].spoken, qUtf8Printable(formatted),
                        phrases[i].expected);
    }

    std::printf("synthesising %d phrases x %d voices...\n", phraseCount, int(voices.size()));
    std::vector<std::vector<QByteArray>> audio(voices.size());
    for (std::size_t v = 0; v < voices.size(); ++v) {
        for (int i = 0; i < phraseCount; ++i)
            audio[v].push_back(synthesiseSpeech(QString::fromUtf8(phrases[i].spoken), QString::fromUtf8(voices[v].name),
                                                voices[v].wordsPerMinute));
    }

    QElapsedTimer building;
    building.start();
    const QStringList commandPhrases = DictationCommandPhrases::read(QString());
    QTemporaryDir cache;
    CommandModelFiles files(cache.path());
    QString error;
    const QList<PocketSphinxDecoder::CommonWord> common =
        PocketSphinxDecoder::commonWords(*english, CommandModelFiles::commonWordCount);
    if (!files.writeLanguageModel(commandPhrases, common, &error)) {
        std::printf("the command model was not written: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("command model: %lld phrases, %lld words, built in %.2f s\n", qlonglong(commandPhrases.size()),
                qlonglong(files.vocabulary().size()), double(building.nsecsElapsed()) / 1e9);

    std::printf("\n%-9s %-18s %6s %7s  %-20s  %-13s  %5s\n", "model", "voice, speed", "exact", "WER",
                "decode s (mean p95 max)", "cpu s  end s", "RTF");
    for (const char* modelName : {"general", "previous", "commands"}) {
        if (!only.isEmpty() && only != QLatin1String(modelName))
            continue;
        std::unique_ptr<Recogniser> decoder;
        if (QByteArray(modelName) == "previous") {
            decoder = PreviousRecogniser::create(*english, cache);
        } else {
            QString createError;
            std::unique_ptr<PocketSphinxDecoder> current =
                PocketSphinxDecoder::create(*english, &createError, decoderArguments);
            const bool commands = QByteArray(modelName) == "commands";
            if (current && (commands ? files.load(*current, &error) : current->useGeneralModel()))
                decoder = std::make_unique<CurrentRecogniser>(std::move(current));
        }
        if (!decoder) {
            std::printf("the %s model did not load: %s\n", modelName, qUtf8Printable(error));
            return 1;
        }
        Totals all;
        for (std::size_t v = 0; v < voices.size(); ++v) {
            Totals totals;
            for (int i = 0; i < phraseCount; ++i) {
                const QByteArray& speech = audio[v][std::size_t(i)];
                const Outcome outcome = recognise(*decoder, speech);
                const QString typed = ShellDictationFormatter::format(outcome.heard);
                const QStringList reference = QString::fromUtf8(phrases[i].spoken).split(u' ');
                const int errors = wordErrors(reference, outcome.heard.split(u' ', Qt::SkipEmptyParts));
                const bool exact = typed == QString::fromUtf8(phrases[i].expected);
                ++totals.phrases;
                totals.exact += exact ? 1 : 0;
                totals.words += int(reference.size());
                totals.errors += errors;
                totals.decodeWall.push_back(outcome.decodeWall);
                totals.decodeCpu.push_back(outcome.decodeCpu);
                totals.finishWall.push_back(outcome.finishWall);
                totals.audioSeconds += double(speech.size()) / 2 / 16000;
                if (verbose)
                    std::printf("  %-8s %-12s %3d  %s %-40s -> %s\n", modelName, voices[v].name,
                                voices[v].wordsPerMinute, exact ? "ok  " : "MISS", phrases[i].spoken,
                                qUtf8Printable(outcome.heard));
            }
            const QString condition =
                QStringLiteral("%1, %2").arg(QString::fromUtf8(voices[v].name)).arg(voices[v].wordsPerMinute);
            printRow(modelName, condition, totals);
            add(all, totals);
        }
        printRow(modelName, QStringLiteral("all"), all);
    }
    return 0;
}
