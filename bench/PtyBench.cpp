// Cost of the pseudo-terminal layer: starting a program on a new terminal, and how fast
// output flows from a child through the master side to a dataReceived slot.
#include "Platform/Pty/PtyProcess.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

PseudoTerminal::LaunchOptions shellScript(const QString& script)
{
    PseudoTerminal::LaunchOptions options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), script};
    options.environment = {QStringLiteral("PATH=/usr/bin:/bin")};
    return options;
}

// Runs the program to its exit; returns the number of output bytes.
qint64 runToExit(const PseudoTerminal::LaunchOptions& options)
{
    PtyProcess process;
    QEventLoop loop;
    qint64 received = 0;
    QObject::connect(&process, &PseudoTerminal::dataReceived, &loop, [&](const QByteArray& bytes) { received += bytes.size(); });
    QObject::connect(&process, &PseudoTerminal::exited, &loop, &QEventLoop::quit);
    if (!process.start(options))
        return -1;
    loop.exec();
    return received;
}

void BM_StartAndExit(benchmark::State& state)
{
    PseudoTerminal::LaunchOptions options;
    options.executable = QStringLiteral("/bin/true");
    for (auto _ : state) {
        if (runToExit(options) < 0)
            state.SkipWithError("could not start /bin/true");
    }
}
BENCHMARK(BM_StartAndExit)->Unit(benchmark::kMillisecond);

void BM_OutputThroughput(benchmark::State& state)
{
    const qint64 size = state.range(0);
    const auto options = shellScript(QStringLiteral("stty raw; head -c %1 /dev/zero").arg(size));
    for (auto _ : state) {
        if (runToExit(options) != size)
            state.SkipWithError("output incomplete");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_OutputThroughput)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
