// Speed of the "#" command search and of the description lookup.
//
// Uses the shipped knowledge files when all three are found among the resources, otherwise a
// generated corpus of similar size (300 commands, 150 recipes, 250 vocabulary keys).
//
//   BM_FirstRequest       the first "#" request of an engine: builds the index and the normalizer
//   BM_LoadAndFirstRequest  the same with reading and decoding the three files
//   BM_Requests           1,000 varied requests on a built engine; p50/p99/max per request
//   BM_DescriptionLookup  the description lookup of each keystroke of typed command lines
#include "Services/CommandDescriptionService.h"
#include "Services/CommandRecipeService.h"
#include "Services/CommandSearchEngine.h"
#include "Services/SearchQueryNormalizer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

namespace {

// The three knowledge sources every benchmark here runs on, in the form the services take them.
// corpus() fills one instance per process, Engine and BM_DescriptionLookup build their services
// from it, and the shipped flag only selects the label printed beside a result, since timings on
// the two kinds of data do not compare.
struct Corpus {
    Resources::Contents commands;
    Resources::Contents recipes;
    Resources::Contents vocabulary;
    bool shipped = false;
};

// Wraps generated JSON as a successful resource read, so the services receive it through the same
// type as a file.
Resources::Contents found(const QByteArray& bytes)
{
    Resources::Contents contents;
    contents.status = Resources::Status::Found;
    contents.bytes = bytes;
    return contents;
}

QStringList sortedCommonWords()
{
    QStringList words(SearchQueryNormalizer::commonWords().begin(), SearchQueryNormalizer::commonWords().end());
    // The fixed seeds choose words by index, so the list needs a stable order; without the sort, a
    // container that iterates differently from run to run would change the corpus and the
    // requests.
    words.sort();
    return words;
}

// Invented command names that are not everyday words, as real ones mostly are not.
QString toolName(int i)
{
    // The number keeps names distinct although the ten stems repeat: 23 gives stem 3 and so
    // "plo23". The index must not be negative, because the remainder would then fall outside the
    // table.
    static const char* const stems[] = {"zq", "vex", "krn", "plo", "dst", "mux", "jot", "ufx", "grl", "wbk"};
    return QStringLiteral("%1%2").arg(QString::fromLatin1(stems[i % 10])).arg(i);
}

Corpus generatedCorpus()
{
    // A fixed seed makes runs comparable. Adding, removing or moving a draw below shifts all later
    // ones and so changes the data being measured.
    std::mt19937 random(42);
    const QStringList words = sortedCommonWords();
    const auto word = [&] { return words[qsizetype(random() % std::uint32_t(words.size()))]; };
    const auto phrase = [&](int count) {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts.append(word());
        return parts.join(QLatin1Char(' '));
    };

    QJsonArray commands;
    for (int i = 0; i < 300; ++i) {
        // Every fifth name has two words, such as "zq10" followed by a common word, so that the
        // corpus also holds commands with a subcommand. Descriptions run from 5 to 8 words.
        QJsonObject command{{QStringLiteral("name"), i % 5 == 0 ? toolName(i) + QLatin1Char(' ') + word() : toolName(i)},
                            {QStringLiteral("description"), phrase(5 + int(random() % 4))}};
        if (i % 2 == 0) {
            command.insert(QStringLiteral("usage"), toolName(i) + QStringLiteral(" [options] <file>"));
            command.insert(QStringLiteral("options"), QJsonArray{QJsonObject{{QStringLiteral("flag"), QStringLiteral("-v")},
                                                                             {QStringLiteral("description"), phrase(4)}}});
            command.insert(QStringLiteral("examples"), QJsonArray{toolName(i) + QStringLiteral(" -v ") + word()});
        }
        commands.append(command);
    }
    QJsonArray recipes;
    for (int i = 0; i < 150; ++i) {
        // Doubling the index reaches only even command numbers, 0 to 298, which are the ones given
        // usage, options and examples above. Recipe 7, for instance, belongs to "dst14".
        recipes.append(QJsonObject{{QStringLiteral("command"), toolName(i * 2) + QStringLiteral(" --") + word() + QStringLiteral(" <path>")},
                                   {QStringLiteral("title"), phrase(4)},
                                   {QStringLiteral("intents"), QJsonArray{QStringLiteral("how do i ") + phrase(3), phrase(4), phrase(2)}},
                                   {QStringLiteral("keywords"), QJsonArray{word(), word(), phrase(2)}}});
    }
    QJsonObject vocabulary;
    // Counts the keys held rather than the passes made, because inserting a key that was already
    // drawn replaces its value and adds nothing.
    while (vocabulary.size() < 250) {
        const QString key = random() % 4 == 0 ? phrase(2) : word();
        vocabulary.insert(key, QJsonArray{toolName(int(random() % 300)), toolName(int(random() % 300)), word()});
    }
    Corpus corpus;
    corpus.commands = found(QJsonDocument(QJsonObject{{QStringLiteral("commands"), commands}}).toJson());
    corpus.recipes = found(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("recipes"), recipes}}).toJson());
    corpus.vocabulary = found(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("vocabulary"), vocabulary}}).toJson());
    return corpus;
}

// Chosen on the first call and kept for the rest of the process, so all benchmarks see the same
// data. The choice is all or nothing: if one file is missing, all three parts are generated, since
// generated recipes and vocabulary refer to generated command names.
const Corpus& corpus()
{
    static const Corpus value = [] {
        Corpus shipped{Resources::read(QStringLiteral("commands"), QStringLiteral("json")),
                       Resources::read(QStringLiteral("command_recipes"), QStringLiteral("json")),
                       Resources::read(QStringLiteral("semantic_vocabulary"), QStringLiteral("json")), true};
        if (shipped.commands.status == Resources::Status::Found && shipped.recipes.status == Resources::Status::Found
            && shipped.vocabulary.status == Resources::Status::Found)
            return shipped;
        return generatedCorpus();
    }();
    return value;
}

// 1,000 requests: plain phrasings, filler words, typing errors, run-together words, single
// words and command names.
QStringList variedRequests()
{
    std::mt19937 random(7);
    const QStringList words = sortedCommonWords();
    const auto word = [&] { return words[qsizetype(random() % std::uint32_t(words.size()))]; };
    const auto typo = [&](QString w) {
        // Swaps two neighbouring letters but never touches the first. For a six-letter word i lies
        // between 1 and 4, so i + 1 stays inside it; i = 1 turns "remove" into "rmeove". Words
        // under five letters come back unchanged.
        if (w.size() >= 5) {
            const qsizetype i = 1 + qsizetype(random() % std::uint32_t(w.size() - 2));
            std::swap(w[i], w[i + 1]);
        }
        return w;
    };
    static const char* const fixed[] = {
        "# how do i rmeove a folder", "# listfiles", "# show disk usage", "# whats taking up space",
        "# kill the process on port 8080", "# undo last commit", "# find large files", "# ls",
        "# compressfolder", "# how much free memory do i have", "# git", "# showhiddenfiles",
    };
    QStringList requests;
    for (const char* request : fixed)
        requests.append(QString::fromLatin1(request));
    // The size is both the loop condition and the selector, so each case must append exactly one
    // request. It starts at 12, the number of fixed requests, and therefore at case 0.
    while (requests.size() < 1000) {
        switch (requests.size() % 6) {
        case 0: requests.append(QStringLiteral("# how do i %1 %2").arg(word(), word())); break;
        case 1: requests.append(QStringLiteral("# %1 %2 %3").arg(word(), typo(word()), word())); break;
        case 2: requests.append(QStringLiteral("# %1%2").arg(word(), word())); break;  // run together
        case 3: requests.append(QStringLiteral("# %1%2%3").arg(word(), word(), typo(word()))); break;
        // Uses the number range of the generated commands, so with that corpus each of these
        // requests names a command or the first word of one.
        case 4: requests.append(QStringLiteral("# %1").arg(toolName(int(random() % 300)))); break;
        default: requests.append(QStringLiteral("# please show me the %1 of my %2 %3").arg(word(), word(), word())); break;
        }
    }
    return requests;
}

// Members are initialised in the order declared, so the two services must stay above the engine
// that is constructed from them. Destruction runs in reverse and takes the engine first.
struct Engine {
    CommandDescriptionService descriptions{corpus().commands};
    CommandRecipeService recipes{corpus().recipes};
    CommandSearchEngine engine{descriptions, recipes, corpus().vocabulary};
};

void BM_FirstRequest(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new engine, because only the first search builds the index; a
        // reused one would be measured warm.
        auto world = std::make_unique<Engine>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(world->engine.search(QStringLiteral("# how do i rmeove a folder"), 8));
        // Destroying the engine is kept out of the result. The timer has to run again before the
        // iteration ends, as the next one begins by pausing it.
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetLabel(corpus().shipped ? "shipped files" : "generated corpus");
}
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond);

// Reading the three files as well as the first request: what the first "#" of a run costs.
void BM_LoadAndFirstRequest(benchmark::State& state)
{
    for (auto _ : state) {
        // Constructed with the timer running, unlike in BM_FirstRequest, so building the services
        // counts here and only their destruction is left out.
        auto world = std::make_unique<Engine>();
        benchmark::DoNotOptimize(world->engine.search(QStringLiteral("# how do i rmeove a folder"), 8));
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetLabel(corpus().shipped ? "shipped files" : "generated corpus");
}
BENCHMARK(BM_LoadAndFirstRequest)->Unit(benchmark::kMillisecond);

void BM_Requests(benchmark::State& state)
{
    Engine world;
    // Takes the one-time index build out of the samples; otherwise it would appear as the slowest
    // request.
    world.engine.search(QStringLiteral("# warm up"), 8);
    const QStringList requests = variedRequests();
    std::vector<double> micros;
    // Room for four passes, while the registration below asks for three, so the vector does not
    // reallocate during the measurement.
    micros.reserve(std::size_t(requests.size()) * 4);
    for (auto _ : state) {
        for (const QString& request : requests) {
            // The library reports only the time of a whole pass, so each request is clocked
            // separately to obtain percentiles. The clock is read again before push_back stores
            // the sample.
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(world.engine.search(request, 8));
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    // Picks a sample by rank without interpolating: of 3,000 sorted samples, 0.50 reads index 1500
    // and 0.99 reads index 2970. The min keeps a fraction of 1 in range. At least one sample is
    // required, since size() - 1 wraps around on an empty vector.
    const auto at = [&](double q) { return micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.SetItemsProcessed(std::int64_t(micros.size()));
    state.SetLabel(corpus().shipped ? "shipped files" : "generated corpus");
}
// The fixed count gives the percentiles 3,000 samples on every run. The time in milliseconds is
// for a pass of 1,000 requests.
BENCHMARK(BM_Requests)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DescriptionLookup(benchmark::State& state)
{
    const CommandDescriptionService descriptions(corpus().commands);
    // Every prefix of a few typed lines, as the lookup sees them keystroke by keystroke.
    QStringList lines;
    for (const QString& typed : {QStringLiteral("sudo git commit -m 'fix the build'"), QStringLiteral("FOO=1 ls -la /tmp | grep x"),
                                 toolName(10) + QStringLiteral(" --verbose file.txt"), QStringLiteral("docker compose up -d web")}) {
        // Starts at one character, so the empty line is not looked up. A line of 26 characters
        // adds 26 prefixes, the last being the whole line.
        for (qsizetype n = 1; n <= typed.size(); ++n)
            lines.append(typed.first(n));
    }
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(descriptions.descriptionForCommandLine(line));
    }
    // An iteration looks up all the prefixes, so the item rate is what gives the cost of a single
    // keystroke.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * lines.size());
}
BENCHMARK(BM_DescriptionLookup)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any service exists, so that info messages neither mix with the results nor add to
    // the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("Quillora.*.info=false"));
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv. Whatever remains is a mistake,
    // and stopping here avoids a full run with settings the user did not intend.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
