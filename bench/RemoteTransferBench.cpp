// A download through the remote shell channel, end to end: a real session terminal (a login
// zsh on a pseudo-terminal) runs ssh into the tests' own sshd on 127.0.0.1, the channel
// installs the integration and downloads a file of random bytes over the terminal stream.
//
//   BM_Download/MiB   wall time per download (MB/s as bytes_per_second), main-thread CPU per
//                     download (main_cpu_s), progress publications per second (progress_per_s)
//                     and the resident memory growth after the download (rss_growth_MiB)
#include "Models/RemoteSessionState.h"
#include "Platform/Clock.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/TerminalProcessController.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "support/LoopbackSshd.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>

#include <sys/resource.h>

namespace {

double mainThreadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

template <typename Condition>
bool spin(Condition done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void BM_Download(benchmark::State& state)
{
    QTemporaryDir folder;
    QFile rc(QDir::home().filePath(QStringLiteral(".zshrc")));
    if (!rc.exists() && rc.open(QIODevice::WriteOnly))
        rc.write("PS1='local%# '\n");
    LoopbackSshd sshd({QStringLiteral("exec /bin/bash --noprofile --norc -i"), false});
    if (!sshd.isRunning()) {
        state.SkipWithError(qPrintable(sshd.errorText()));
        return;
    }
    const qint64 size = state.range(0) << 20;
    const QString remote = folder.filePath(QStringLiteral("payload"));
    {
        QFile file(remote);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    RemoteSessionState remoteState;
    TerminalProcessController controller(QDir::homePath(), std::nullopt, TerminalFontChoice::systemMonospaced, 13,
                                         TerminalRendererMode::cpu);
    controller.terminalView()->resize(900, 500);
    std::unique_ptr<RemoteShellChannel> channel;
    controller.onOutput = [&] {
        if (channel)
            channel->noteOutput();
    };
    spin([&] { return controller.promptLineSnapshot().text.contains(QLatin1String("local")); }, 30000);
    controller.sendUserEquivalentInput(sshd.sshCommandLine().toUtf8() + "\r");
    channel = std::make_unique<RemoteShellChannel>(&controller, &remoteState, RemoteShellChannel::Configuration{},
                                                   folder.filePath(QStringLiteral("partial")), Clock::system());
    if (!spin([&] { return remoteState.integration() == RemoteIntegrationStatus::active(); }, 30000)) {
        state.SkipWithError("the integration did not install");
        return;
    }
    QString finishedFile;
    channel->onDownloadFinished = [&](const QString&, const QString& file) { finishedFile = file; };
    int progressPublications = 0;
    QObject::connect(&remoteState, &RemoteSessionState::transfersChanged, [&] { ++progressPublications; });

    double cpu = 0;
    double seconds = 0;
    const double rssBefore = residentMiB();
    for (auto _ : state) {
        finishedFile.clear();
        progressPublications = 0;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = mainThreadCpuSeconds();
        channel->requestDownload(remote, folder.filePath(QStringLiteral("local")), RemoteTransfer::Purpose::save);
        if (!spin([&] { return !finishedFile.isEmpty(); }, 600000)) {
            state.SkipWithError("the download did not finish");
            return;
        }
        cpu += mainThreadCpuSeconds() - cpuStart;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        QFile::remove(finishedFile);
        // Let the channel's next evaluation pass before the next download.
        spin([] { return false; }, 300);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["main_cpu_s"] = cpu / double(state.iterations());
    state.counters["progress_per_s"] = seconds > 0 ? double(progressPublications) / (seconds / double(state.iterations())) : 0;
    state.counters["rss_growth_MiB"] = residentMiB() - rssBefore;
    channel->shutdown();
}
BENCHMARK(BM_Download)->Arg(100)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private home, so the session's shell and the application's folders never touch the
    // user's own.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8() + (std::strcmp(name, "HOME") == 0 ? "" : QByteArray("/") + name));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
