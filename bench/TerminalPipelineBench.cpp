// Output through the whole terminal against the pseudo-terminal alone: a program writes a
// workload (the throughput workloads of scripts/bench-e2e) to its terminal, and the time runs
// until the terminal view has taken in all of it, drawing its frames on the way (offscreen);
// the baseline is the same program on a PtyProcess whose output goes nowhere. This is the
// path scripts/bench-e2e measures, without the X server, the shell and the reference
// terminals, so that a change to the reader, the hand-over to the GUI thread, the engine or the
// frame pacing can be tried in seconds. Two bounds come beside them: the same reader and
// hand-over feeding an engine with no view, and one thread that reads and parses in turn, with
// no hand-over and nothing drawn: the engine's own cost over the pty alone, to which a view
// can only add.
// Run pinned to two cores, as the end-to-end bench does:
//
//     taskset -c 0,1 bench_terminalpipeline --benchmark_repetitions=9
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//     (one command line)
//
// It ends with the terminal / pty-alone ratio per workload, and the two bounds' ratios to the
// pty alone (medians when repeated).
#include "Platform/Pty/PtyProcess.h"
#include "Platform/Terminal/TerminalEmulator.h"
#include "Platform/TerminalView/LocalProcessTerminalView.h"
#include "ThroughputReporter.h"
#include "WorkloadLines.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t workloadSize = 8 << 20;
constexpr int columns = 98;
constexpr int rows = 41;

enum class Workload { Lines, Crlf, Sgr, Cjk, Latin, Alt };

const char* workloadName(Workload workload)
{
    switch (workload) {
    case Workload::Lines: return "lines";
    case Workload::Crlf: return "crlf";
    case Workload::Sgr: return "sgr";
    case Workload::Cjk: return "cjk";
    case Workload::Latin: return "latin";
    case Workload::Alt: return "alt";
    }
    return "";
}

// The workloads of bench/e2e/workloads.py. As there, "crlf" ends its lines in CR LF for a
// terminal without output processing, and the others end them in LF, which the terminal's
// output processing (ONLCR) turns into CR LF.
std::string makeWorkload(Workload workload)
{
    std::mt19937 random(42);
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "terminal", "render", "quick", "brown", "fox"};
    std::string text;
    text.reserve(workloadSize + 4096);
    if (workload == Workload::Alt)
        text += "\x1b[?1049h";
    for (unsigned line = 1; text.size() < workloadSize; ++line) {
        switch (workload) {
        case Workload::Lines:
            text += std::to_string(line) + "\n";
            break;
        case Workload::Crlf:
            text += std::to_string(line) + "\r\n";
            break;
        case Workload::Sgr:
            WorkloadLines::append(text, WorkloadLines::Kind::Sgr, random, "\n");
            break;
        case Workload::Cjk:
            WorkloadLines::append(text, WorkloadLines::Kind::Cjk, random, "\n");
            break;
        case Workload::Latin:
            WorkloadLines::append(text, WorkloadLines::Kind::Latin, random, "\n");
            break;
        case Workload::Alt:
            for (int write = 0; write < 20; ++write)
                text += "\x1b[" + std::to_string(1 + pick(40)) + ';' + std::to_string(1 + pick(110)) + "H\x1b[38;5;" + std::to_string(pick(256))
                    + 'm' + words[pick(9)];
            break;
        }
    }
    if (workload == Workload::Alt)
        text += "\x1b[m\x1b[?1049l";
    return text;
}

// The workload's file, written once.
QString workloadFile(Workload workload)
{
    static QTemporaryDir folder;
    static std::map<Workload, QString> files;
    const auto found = files.find(workload);
    if (found != files.end())
        return found->second;
    const QString path = folder.filePath(QString::fromLatin1(workloadName(workload)));
    const std::string text = makeWorkload(workload);
    std::ofstream(path.toStdString(), std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return files.emplace(workload, path).first->second;
}

PseudoTerminal::LaunchOptions catOptions(Workload workload)
{
    PseudoTerminal::LaunchOptions options;
    options.executable = QStringLiteral("/bin/sh");
    const QString post = workload == Workload::Crlf ? QStringLiteral("-opost") : QStringLiteral("opost onlcr");
    options.arguments = {QStringLiteral("-c"), QStringLiteral("stty raw -echo %1; exec cat \"$0\"").arg(post), workloadFile(workload)};
    options.environment = {QStringLiteral("PATH=/usr/bin:/bin")};
    options.columns = columns;
    options.rows = rows;
    return options;
}

// A terminal view that says when its program ended, after the last of its output.
class WatchedView : public LocalProcessTerminalView {
public:
    WatchedView() : LocalProcessTerminalView(std::make_unique<PtyProcess>()) {}
    QEventLoop loop;

protected:
    void processTerminated(std::optional<int> waitStatus) override
    {
        LocalProcessTerminalView::processTerminated(waitStatus);
        loop.quit();
    }
};

// One view for every run, as one session takes one workload after another: its history is
// full after the first run, so the runs measure a terminal in use, not one filling its memory.
WatchedView& sharedView()
{
    static WatchedView* view = [] {
        auto* created = new WatchedView;
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(15);
        created->setTerminalFont(font);
        created->resize(static_cast<int>(created->cellSize().width() * columns) + 1,
                        static_cast<int>(created->cellSize().height() * rows) + 1);
        created->show();
        QApplication::processEvents();
        return created;
    }();
    return *view;
}

void terminalThroughput(benchmark::State& state, Workload workload)
{
    const PseudoTerminal::LaunchOptions options = catOptions(workload);
    WatchedView& view = sharedView();
    // A first run fills the history.
    view.startProcess(options);
    view.loop.exec();
    const int framesBefore = view.frameCount();
    for (auto _ : state) {
        if (!view.startProcess(options)) {
            state.SkipWithError("could not start the program");
            break;
        }
        view.loop.exec();
    }
    state.counters["frames"] = benchmark::Counter(view.frameCount() - framesBefore, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workloadSize));
}

// Feeds the workload to an engine once, as the view takes it once before its runs are timed:
// the history is then full, so the runs measure an engine in use, not one whose new history is
// still taking fresh pages.
void warm(TerminalEmulator& emulator, Workload workload)
{
    const std::string text = makeWorkload(workload);
    emulator.feed(text.data(), text.size());
}

// The program on a PtyProcess, its output read and handed to this thread as the view gets it;
// there it goes nowhere, or into `emulator` when one is given.
void runOnPtyProcess(benchmark::State& state, Workload workload, TerminalEmulator* emulator)
{
    const PseudoTerminal::LaunchOptions options = catOptions(workload);
    for (auto _ : state) {
        PtyProcess process;
        QEventLoop loop;
        if (emulator)
            QObject::connect(&process, &PseudoTerminal::dataReceived, &loop, [emulator](const QByteArray& bytes) { emulator->feed(bytes); });
        QObject::connect(&process, &PseudoTerminal::exited, &loop, &QEventLoop::quit);
        if (!process.start(options)) {
            state.SkipWithError("could not start the program");
            break;
        }
        loop.exec();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workloadSize));
}

void ptyAloneThroughput(benchmark::State& state, Workload workload)
{
    runOnPtyProcess(state, workload, nullptr);
}

// What the view adds to the engine: the same reader and hand-over to this thread, the bytes
// parsed by an engine of the view's size, nothing drawn.
void engineBehindReaderThroughput(benchmark::State& state, Workload workload)
{
    TerminalEmulator emulator(columns, rows);
    warm(emulator, workload);
    runOnPtyProcess(state, workload, &emulator);
}

// The engine's own cost over the pty alone: one thread reads the pseudo-terminal and parses
// what it read before it reads again, with no hand-over and nothing drawn.
void engineOnReadingThreadThroughput(benchmark::State& state, Workload workload)
{
    const PseudoTerminal::LaunchOptions options = catOptions(workload);
    const std::string shell = options.executable.toStdString();
    std::vector<std::string> arguments{shell};
    for (const QString& argument : options.arguments)
        arguments.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    TerminalEmulator emulator(columns, rows);
    warm(emulator, workload);
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, &size);
        if (child < 0) {
            state.SkipWithError("could not start the program");
            break;
        }
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (;;) {
            const ssize_t count = read(master, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            emulator.feed(buffer.data(), static_cast<std::size_t>(count));
        }
        close(master);
        waitpid(child, nullptr, 0);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workloadSize));
}

} // namespace

#define QUILLORA_PIPELINE(name)                                                                                       \
    BENCHMARK_CAPTURE(terminalThroughput, name, Workload::name)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(ptyAloneThroughput, name, Workload::name)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(engineBehindReaderThroughput, name, Workload::name)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(engineOnReadingThreadThroughput, name, Workload::name)->Unit(benchmark::kMillisecond)->UseRealTime();

QUILLORA_PIPELINE(Lines)
QUILLORA_PIPELINE(Crlf)
QUILLORA_PIPELINE(Sgr)
QUILLORA_PIPELINE(Cjk)
QUILLORA_PIPELINE(Latin)
QUILLORA_PIPELINE(Alt)

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %14s %14s %7s %18s %18s\n", "workload", "terminal MB/s", "pty alone", "ratio", "engine, no view", "engine on reader");
    for (const Workload workload : {Workload::Lines, Workload::Crlf, Workload::Sgr, Workload::Cjk, Workload::Latin, Workload::Alt}) {
        std::string name = workloadName(workload);
        name[0] = static_cast<char>(std::toupper(name[0]));
        const double terminal = reporter.rate("terminalThroughput/" + name);
        const double alone = reporter.rate("ptyAloneThroughput/" + name);
        if (terminal <= 0 || alone <= 0)
            continue;
        const double behind = reporter.rate("engineBehindReaderThroughput/" + name);
        const double onReader = reporter.rate("engineOnReadingThreadThroughput/" + name);
        std::printf("%-8s %14.1f %14.1f %7.2f %18.2f %18.2f\n", workloadName(workload), terminal / 1e6, alone / 1e6, terminal / alone,
                    behind / alone, onReader / alone);
    }
    benchmark::Shutdown();
    return 0;
}
