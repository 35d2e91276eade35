// Command suggestions while typing, as the terminal pane asks for them.
//
//   BM_SuggestionRequest  AutocompleteEngine::getSuggestions() for varied typed prefixes on a
//                         model of 10,000 commands (model queue hop, spelling and ranking
//                         included); p50/p99 per request. Goal: p99 under 1 ms.
//   BM_TypingReplay       2,000 keystrokes typed at 15 characters a second as key events into a
//                         real pseudo-terminal session (through the key monitor while the
//                         panel shows): after each pause the request and the panel update
//                         (rows, placement, paint) on the main thread, p99 per update (goal
//                         under 16 ms), and whether every keystroke reached the program in order.
//   BM_HeldOutQuality     trains on the first 80% of a 3,000-command generated history, replays
//                         the last 20% keystroke by keystroke, and reports the share of
//                         characters saved by accepting the top row, next to the same figure
//                         for the most recent history line that starts with the typed text.
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/AutocompleteEngine.h"
#include "Platform/Pty/PtyProcess.h"
#include "Views/Terminal/CommandSuggestionOverlay.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "ZshHistoryGenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

struct TrainedEngine {
    QTemporaryDir folder;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    ManualClock clock;
    std::unique_ptr<AutocompleteEngine> engine;

    explicit TrainedEngine(const QStringList& history)
    {
        engine = std::make_unique<AutocompleteEngine>(defaults, clock, folder.filePath(QStringLiteral("model.json")));
        const QString path = folder.filePath(QStringLiteral("zsh_history"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        qint64 time = 1700000000;
        for (const QString& line : history)
            file.write(QStringLiteral(": %1:0;%2\n").arg(time++).arg(line).toUtf8());
        file.close();
        engine->setHistoryFilePath(path);
        QEventLoop loop;
        QObject::connect(engine.get(), &AutocompleteEngine::retrainFinished, &loop, &QEventLoop::quit);
        engine->performFullRetrain();
        loop.exec();
    }
};

double percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_SuggestionRequest(benchmark::State& state)
{
    TrainedEngine trained(ZshHistoryGenerator::commands(10'000));
    std::mt19937 random(5);
    QStringList typed;
    for (const QString& command : ZshHistoryGenerator::commands(5'000, 77))
        typed.append(command.left(1 + static_cast<int>(random() % static_cast<unsigned>(command.size()))));
    std::vector<double> micros;
    for (auto _ : state) {
        for (const QString& line : typed) {
            const auto start = std::chrono::steady_clock::now();
            trained.engine->getSuggestions(line, line.size());
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_SuggestionRequest)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TypingReplay(benchmark::State& state)
{
    TrainedEngine trained(ZshHistoryGenerator::commands(10'000));
    QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received"));

    // A real session: a pseudo-terminal whose program keeps every byte it is sent.
    QWidget window;
    window.resize(1000, 700);
    auto* view = new ObservableTerminalView(std::make_unique<PtyProcess>(), &window);
    view->setGeometry(0, 0, 1000, 700);
    auto* overlay = new CommandSuggestionOverlay(*trained.engine, &window);
    overlay->setGeometry(0, 0, 1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    QString error;
    if (!view->startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > \"$0\""), received},
                            {QStringLiteral("PATH=/usr/bin:/bin")}, {}, {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // The program is ready once the terminal settings are made: wait for an empty file.
    QElapsedTimer ready;
    ready.start();
    while (!QFileInfo::exists(received) && ready.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // 2,000 keystrokes of held-out commands at 15 characters a second: a keystroke every 67 ms
    // comes within the 0.12 s delay, so the panel is asked when typing pauses, after each word.
    QString typed;
    for (const QString& command : ZshHistoryGenerator::commands(2'000, 99)) {
        if (typed.size() + command.size() + 1 > 2000)
            break;
        typed += command + QLatin1Char(';');
    }
    std::vector<double> millis;
    for (auto _ : state) {
        QString line;
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            line = c == QLatin1Char(';') ? QString() : line + c;
            overlay->setContext(view, line);
            if (c != QLatin1Char(' ') && c != QLatin1Char(';'))
                continue;
            const auto start = std::chrono::steady_clock::now();
            overlay->requestSuggestions(line, line.size());
            overlay->repaint();
            millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            QCoreApplication::processEvents();
        }
    }
    // Every keystroke reached the program, in order.
    QElapsedTimer waited;
    waited.start();
    QByteArray bytes;
    while (waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QFile file(received);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (bytes.size() >= typed.toUtf8().size())
            break;
    }
    view->terminate();
    state.counters["keystrokes"] = static_cast<double>(typed.size());
    state.counters["updates"] = static_cast<double>(millis.size());
    state.counters["p99_ms"] = percentile(millis, 0.99);
    state.counters["max_ms"] = millis.empty() ? 0 : millis.back();
    state.counters["keystrokes_lost_or_reordered"] = bytes == typed.toUtf8() ? 0 : 1;
}
BENCHMARK(BM_TypingReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Savings {
    qint64 typed = 0;
    qint64 saved = 0;
    qint64 accepts = 0;
};

void BM_HeldOutQuality(benchmark::State& state)
{
    const QStringList all = ZshHistoryGenerator::commands(3'000);
    const qsizetype split = all.size() * 8 / 10;
    const QStringList training = all.first(split);
    const QStringList heldOut = all.sliced(split);
    Savings engineSavings;
    Savings recentSavings;
    for (auto _ : state) {
        TrainedEngine trained(training);
        AutocompleteEngine& engine = *trained.engine;
        QStringList history = training;
        engineSavings = {};
        recentSavings = {};
        for (const QString& command : heldOut) {
            // The engine: accept the top row whenever it continues the command.
            QString typed;
            while (typed != command) {
                typed = command.left(typed.size() + 1);
                ++engineSavings.typed;
                engine.getSuggestions(typed, typed.size());
                if (engine.suggestions().empty())
                    continue;
                const QString top = engine.suggestions().front().suggestion;
                if (top.size() > typed.size() && command.startsWith(top)) {
                    engineSavings.saved += top.size() - typed.size();
                    ++engineSavings.accepts;
                    typed = top;
                }
            }
            // The most recent line of the history that starts with the typed text.
            typed.clear();
            while (typed != command) {
                typed = command.left(typed.size() + 1);
                ++recentSavings.typed;
                for (qsizetype i = history.size() - 1; i >= 0; --i) {
                    if (history[i].startsWith(typed) && history[i].size() > typed.size()) {
                        if (command.startsWith(history[i])) {
                            recentSavings.saved += history[i].size() - typed.size();
                            ++recentSavings.accepts;
                            typed = history[i];
                        }
                        break;
                    }
                }
            }
            // The command runs: both learn it.
            engine.incrementalUpdate(command);
            history.append(command);
        }
    }
    const auto share = [](const Savings& s, bool net) {
        const double total = static_cast<double>(s.typed + s.saved);
        return 100.0 * static_cast<double>(s.saved - (net ? s.accepts : 0)) / total;
    };
    state.counters["engine_saved_pct"] = share(engineSavings, false);
    state.counters["engine_saved_net_pct"] = share(engineSavings, true);
    state.counters["recent_saved_pct"] = share(recentSavings, false);
    state.counters["recent_saved_net_pct"] = share(recentSavings, true);
    state.counters["held_out_commands"] = static_cast<double>(heldOut.size());
}
BENCHMARK(BM_HeldOutQuality)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
