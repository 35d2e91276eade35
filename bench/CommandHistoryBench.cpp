// Speed of command assistance's history and prediction path: reading the shell history,
// training the trigram model, one incremental pass, predictions through the model's queue,
// and saving and loading the model file.
//
// Goals: a 100k-line history parses in under 150 ms; the 99th percentile of a prediction
// (queue hop included) stays under 1 ms; an incremental pass stays well under the 0.12 s pause
// after which the terminal asks for suggestions.
#include "Platform/JsonFile.h"
#include "Services/CommandHistoryParser.h"
#include "Services/NGramModel.h"
#include "Services/NGramModelPersistence.h"
#include "Services/NGramTraining.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// Command lines shaped like a developer's history: a few hundred distinct commands with
// numbers, branches, paths and hosts that make many tokens rare.
QStringList realisticCommands(int count, unsigned seed = 42)
{
    // The engine starts from a fixed seed, so the same count and seed give the same list on each
    // run. Callers pass other seeds where they need commands that differ from the default list.
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must be above zero, because it is the divisor of the remainder.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The ß is C3 9F in UTF-8 and the long dash E2 80 94. Bytes 9F and 94 lie in the range that
    // metafied() escapes, so these names make the written history contain escapes.
    const QStringList files = {"main.cpp", "Makefile", "README.md", "src/app.py", "tests/test_parser.py", "CMakeLists.txt",
                               "docs/index.md", "package.json", "Cargo.toml", "src/lib.rs", "Straße.txt", "notes — draft.md"};
    const QStringList branches = {"main", "develop", "feature/login", "fix/crash-on-exit", "release/2.1", "PROJ-42-search"};
    const QStringList hosts = {"build01", "db.internal", "staging.example.com", "pi@raspberrypi", "gpu-box"};
    QStringList commands;
    commands.reserve(count);
    for (int i = 0; i < count; ++i) {
        // File and branch are drawn in each round, even when the chosen case uses neither. Moving
        // these draws into the cases would shift the random stream and change every list made from
        // a given seed.
        const QString file = files[pick(files.size())];
        const QString branch = branches[pick(branches.size())];
        // Draws 0 to 21: the cases take 0 to 20 and 21 falls to the default. A new case needs a
        // higher bound here, or it is never reached.
        switch (pick(22)) {
        case 0: commands << QStringLiteral("git status"); break;
        case 1: commands << QStringLiteral("git commit -m \"fix issue %1\"").arg(pick(500)); break;
        case 2: commands << QStringLiteral("git checkout %1").arg(branch); break;
        case 3: commands << QStringLiteral("git push origin %1").arg(branch); break;
        case 4: commands << QStringLiteral("git log --oneline -n %1").arg(5 + pick(40)); break;
        case 5: commands << QStringLiteral("cd ~/src/project%1").arg(pick(30)); break;
        case 6: commands << QStringLiteral("ls -la %1").arg(pick(2) ? QStringLiteral("src") : QStringLiteral("build")); break;
        case 7: commands << QStringLiteral("vim %1").arg(file); break;
        case 8: commands << QStringLiteral("make -j%1").arg(2 + pick(15)); break;
        case 9: commands << QStringLiteral("cmake -S . -B build -DCMAKE_BUILD_TYPE=%1").arg(pick(2) ? "Release" : "Debug"); break;
        // Two draws for one line: a host port from 8000 to 8099 and a minor version from 0 to 24.
        case 10: commands << QStringLiteral("docker run --rm -it -p %1:80 nginx:1.%2").arg(8000 + pick(100)).arg(pick(25)); break;
        case 11: commands << QStringLiteral("kubectl get pods -n team-%1").arg(pick(12)); break;
        case 12: commands << QStringLiteral("ssh %1").arg(hosts[pick(hosts.size())]); break;
        case 13: commands << QStringLiteral("grep -rn \"TODO %1\" src/").arg(pick(200)); break;
        case 14: commands << QStringLiteral("python3 scripts/run_%1.py --epochs %2").arg(pick(20)).arg(pick(100)); break;
        case 15: commands << QStringLiteral("npm run %1").arg(pick(2) ? QStringLiteral("build") : QStringLiteral("dev")); break;
        case 16: commands << QStringLiteral("cargo test -- --nocapture %1").arg(pick(60)); break;
        case 17: commands << QStringLiteral("curl -s https://api.example.com/v1/items/%1 | jq .").arg(pick(10000)); break;
        case 18: commands << QStringLiteral("tail -f /var/log/app-%1.log").arg(pick(31)); break;
        case 19: commands << QStringLiteral("cat %1 | wc -l").arg(file); break;
        case 20: commands << QStringLiteral("echo \"done ✓ %1\" >> log.txt").arg(pick(100)); break;
        default: commands << QStringLiteral("htop"); break;
        }
    }
    return commands;
}

// A history with little repetition: 300 programs, arguments drawn from 6,000 words. Nearly
// every line prefix is new, which gives the largest tables 10,000 commands can make.
QStringList diverseCommands(int count, unsigned seed = 5)
{
    std::mt19937 random(seed);
    QStringList commands;
    commands.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString command = QStringLiteral("tool%1").arg(random() % 300);
        // One to six arguments, so a line has two to seven words with the program name.
        const int arguments = 1 + static_cast<int>(random() % 6);
        for (int a = 0; a < arguments; ++a)
            command += QStringLiteral(" arg%1").arg(random() % 6000);
        commands << command;
    }
    return commands;
}

// Turns plain command lines into the entries that training takes, splitting them with the history
// parser's own tokenizer. Without a directory argument the entries carry an empty one.
std::vector<CommandEntry> entriesOf(const QStringList& commands, const QString& directory = {})
{
    std::vector<CommandEntry> entries;
    entries.reserve(static_cast<size_t>(commands.size()));
    // Each entry is one second later than the one before, so order by time equals order in the
    // list, and the fixed start keeps the times equal between runs.
    qint64 seconds = 1700000000;
    for (const QString& command : commands)
        entries.push_back({CommandHistoryParser::tokenize(command), command, directory, QDateTime::fromSecsSinceEpoch(seconds++, Qt::UTC)});
    return entries;
}

// zsh's metafied form: bytes 0x83 to 0xa2 become 0x83 followed by the byte xor 0x20.
QByteArray metafied(const QByteArray& utf8)
{
    QByteArray out;
    // The eight spare bytes are only a hint; a line with more escapes makes the array grow.
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        // Plain char may be signed, and a byte such as 0x9F would then be negative and fail the
        // range test below.
        const auto byte = static_cast<unsigned char>(c);
        // The marker 0x83 lies in the range itself and is escaped too, which keeps the form
        // reversible. For example ß, C3 9F, becomes C3 83 BF, since 9F xor 20 is BF.
        if (byte >= 0x83 && byte <= 0xa2) {
            out.append('\x83');
            out.append(static_cast<char>(byte ^ 0x20));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Writes a generated history of the given number of lines into the folder and returns its path, or
// an empty string if the file can't be opened. The file is removed with the temporary folder, so
// the caller must keep that folder alive while reading.
QString writeHistory(const QTemporaryDir& dir, int lines)
{
    const QString path = dir.filePath(QStringLiteral("zsh_history_%1").arg(lines));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QStringList commands = realisticCommands(lines);
    qint64 seconds = 1700000000;
    QByteArray bytes;
    // Builds zsh's extended history lines, such as ": 1700000000:0;git status" for a first command
    // of git status. No generated command holds a line break, so each one fills exactly one line.
    for (const QString& command : commands)
        bytes += ": " + QByteArray::number(seconds++) + ":0;" + metafied(command.toUtf8()) + '\n';
    file.write(bytes);
    // The bytes may still be in QFile's buffer here; its destructor closes the file and flushes
    // them before the caller gets to read it.
    return path;
}

// The argument is the number of history lines. The file is written before the loop, so only
// reading and parsing it are timed.
void BM_ParseHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeHistory(dir, static_cast<int>(state.range(0)));
    const CommandHistoryParser parser;
    for (auto _ : state) {
        auto entries = parser.parseFile(path);
        benchmark::DoNotOptimize(entries);
    }
    state.SetLabel(std::to_string(QFile(path).size() / 1024) + " KiB");
}
BENCHMARK(BM_ParseHistory)->Arg(12'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Kind 0 is the repetitive history and any other value the diverse one. kindLabel() must make the
// same choice, or results would carry the wrong label.
QStringList benchCommands(int kind, int count)
{
    return kind == 0 ? realisticCommands(count) : diverseCommands(count);
}

const char* kindLabel(int kind)
{
    return kind == 0 ? "realistic" : "diverse";
}

void BM_FullTraining(benchmark::State& state)
{
    state.SetLabel(kindLabel(static_cast<int>(state.range(0))));
    // Generating and tokenizing happen here, outside the loop, so the timing covers training
    // alone.
    const auto entries = entriesOf(benchCommands(static_cast<int>(state.range(0)), 10'000));
    for (auto _ : state) {
        TrainedModel model = NGramModel::trainedModel(entries);
        benchmark::DoNotOptimize(model);
    }
    // The models made in the loop are gone by now, so one more is trained, untimed, to fill the
    // counters.
    const TrainedModel model = NGramModel::trainedModel(entries);
    state.counters["contexts"] = static_cast<double>(model.trigramProbabilities.size());
    state.counters["estimate_KiB"] = static_cast<double>(NGramTraining::estimatedMemoryUsage(model)) / 1024.0;
}
BENCHMARK(BM_FullTraining)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One executed command learned into a model trained on 10,000 commands (decay, prune and
// normalise touch every probability).
void BM_IncrementalPass(benchmark::State& state)
{
    state.SetLabel(kindLabel(static_cast<int>(state.range(0))));
    TrainedModel trained = NGramModel::trainedModel(entriesOf(benchCommands(static_cast<int>(state.range(0)), 10'000)));
    // Commands run in a few directories fill the directory index as well.
    for (const auto& entry : entriesOf(realisticCommands(500, 7), QStringLiteral("/home/me/src/project")))
        NGramTraining::trainIncrementally(trained, {entry}, QDateTime::currentDateTimeUtc());
    // Uses the same directory as the 500 commands above, so the timed pass learns into a directory
    // the model has already met.
    const auto next = entriesOf({QStringLiteral("git commit -m \"benchmark the model\"")}, QStringLiteral("/home/me/src/project"));
    // Adds up the sizes of the inner tables, because the outer size would count only the contexts.
    // std::as_const keeps the range loops from calling the non-const begin(), which detaches a
    // shared Qt container.
    qint64 innerEntries = 0;
    for (const auto& inner : std::as_const(trained.trigramProbabilities))
        innerEntries += inner.size();
    for (const auto& inner : std::as_const(trained.cwdContextIndex))
        innerEntries += inner.size();
    state.counters["probabilities"] = static_cast<double>(innerEntries);
    state.counters["tokens"] = static_cast<double>(trained.unigramFrequencies.size());
    // Declared outside the loop because a model local to its body would be destroyed at the end of
    // each pass, with the timer running.
    TrainedModel model;
    for (auto _ : state) {
        state.PauseTiming();
        // A private copy, so that the timed pass pays neither for detaching shared tables
        // nor for freeing the previous copy.
        model = trained;
        model.trigramProbabilities.detach();
        model.cwdContextIndex.detach();
        model.unigramFrequencies.detach();
        model.commandFrequencies.detach();
        model.tokenSpellings.detach();
        state.ResumeTiming();
        NGramTraining::trainIncrementally(model, next, QDateTime::currentDateTimeUtc());
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_IncrementalPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Predictions for 10,000 typed prefixes through NGramModel::predict, which waits for the
// model's queue; reports the median and the 99th percentile of single calls.
void BM_PredictionLatency(benchmark::State& state)
{
    const QStringList commands = realisticCommands(10'000);
    NGramModel model;
    model.loadModel(NGramModel::trainedModel(entriesOf(commands)));
    // The 10,000 loaded commands have no directory; these 200 carry the one that predict() is
    // asked about below.
    model.train(entriesOf(realisticCommands(200, 9), QStringLiteral("/home/me/src/project")));

    std::mt19937 random(3);
    std::vector<QStringList> prefixes;
    prefixes.reserve(10'000);
    // Seed 11 differs from the default used for the trained commands, so the prefixes come from a
    // different list built from the same patterns.
    for (const QString& command : realisticCommands(10'000, 11)) {
        // Keeps 1 to all characters of the command. For htop, a draw of 6 gives 6 % 4 = 2, so
        // three characters remain: "hto". No generated command is empty, so the divisor is never
        // zero.
        const QString typed = command.left(1 + static_cast<int>(random() % static_cast<unsigned>(command.size())));
        QStringList tokens = CommandHistoryParser::tokenize(typed.trimmed());
        if (tokens.isEmpty())
            continue;
        // trimmed() dropped the trailing space, so an empty last token marks that the next word is
        // about to start: "git " gives "git" and an empty token, while "git" gives one token.
        if (typed.back().isSpace())
            tokens.append(QString());
        prefixes.push_back(tokens);
    }

    std::vector<double> micros;
    // Room for four rounds, while the registration below asks for three, so the vector doesn't
    // grow during the run.
    micros.reserve(prefixes.size() * 4);
    for (auto _ : state) {
        for (const QStringList& tokens : prefixes) {
            // Each call is timed on its own, because the framework's time covers a whole round and
            // can't give percentiles.
            const auto start = std::chrono::steady_clock::now();
            auto predictions = model.predict(tokens, QStringLiteral("/home/me/src/project"));
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(predictions);
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    // Both the percentile lookup and the maximum, read from the last element, need ascending
    // order.
    std::sort(micros.begin(), micros.end());
    // Takes the sample at the rounded-down position without interpolating. With 30,000 samples, p
    // = 0.99 gives 0.99 × 29,999 = 29,699.01, so index 29,699.
    const auto percentile = [&](double p) { return micros[static_cast<size_t>(p * static_cast<double>(micros.size() - 1))]; };
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = micros.back();
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
}
BENCHMARK(BM_PredictionLatency)->Unit(benchmark::kMillisecond)->Iterations(3);

// Encoding sits inside the loop, so the time covers turning the model into its file form as well
// as writing it. Training is done beforehand.
void BM_SaveModel(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ngram_model.json"));
    const TrainedModel model = NGramModel::trainedModel(entriesOf(benchCommands(static_cast<int>(state.range(0)), 10'000)));
    for (auto _ : state) {
        const auto error = JsonFile::writeAtomically(path, NGramModelPersistence::encode(model), 0600);
        benchmark::DoNotOptimize(error);
    }
    // Set after the loop, since the file has no size to report until it has been written.
    state.SetLabel(std::string(kindLabel(static_cast<int>(state.range(0)))) + " " + std::to_string(QFile(path).size() / 1024) + " KiB");
}
BENCHMARK(BM_SaveModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ngram_model.json"));
    NGramModelPersistence persistence(path);
    state.SetLabel(kindLabel(static_cast<int>(state.range(0))));
    // Saved once before the loop, so each timed pass loads the same file.
    persistence.save(NGramModel::trainedModel(entriesOf(benchCommands(static_cast<int>(state.range(0)), 10'000))));
    for (auto _ : state) {
        auto model = persistence.load();
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_LoadModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks and destroyed after they end, so their Qt code runs while an
    // application object exists.
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags, such as a filter, out of the arguments; it must
    // come before the run for them to apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
