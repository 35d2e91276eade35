// A download through the remote shell channel, end to end: a real session terminal (a login
// zsh on a pseudo-terminal) runs ssh into the tests' own sshd on 127.0.0.1, the channel
// installs the integration and downloads a file of random bytes over the terminal stream.
//
//   BM_Download/MiB   wall time per download (MB/s as bytes_per_second), main-thread CPU per
//                     download (main_cpu_s), progress publications per second (progress_per_s)
//                     and the resident memory growth after the download (rss_growth_MiB)
//   BM_UploadStart/MiB an upload of that size until it streams, then cancelled: the peak
//                     resident memory over the file size (peak_over_file)
//   BM_WriterStop     the upload writer on a pseudo-terminal whose reader is slow (4 KiB every
//                     10 ms): the time from a stop with tail to the writer's completion
#include "Models/RemoteSessionState.h"
#include "Platform/Clock.h"
#include "Services/Remote/PTYDataWriter.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/Remote/RemoteShellScript.h"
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

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// RUSAGE_THREAD counts the calling thread alone, so this is main-thread time only while it is
// called from there. User and system time are added: 1.5 s user and 0.25 s system give 1.75. The
// total runs from the thread's start, so callers subtract two readings.
double mainThreadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads one memory figure of this process. `key` must include the colon, as the rest of the line
// is trimmed and its first word taken as a number of kB: "VmRSS:   204800 kB" gives 204800 / 1024
// = 200. An unreadable file or an absent key gives 0.
double statusMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double residentMiB()
{
    return statusMiB("VmRSS:");
}

// Resets the peak resident size the kernel reports as VmHWM.
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Keeps the calling thread's event loop turning until `done` holds or the time is up. The
// condition is tested before the deadline, so one that already holds returns true without handling
// an event. A condition that is never true makes this a timed wait during which events still run.
template <typename Condition>
bool spin(Condition done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 20 ms limit one pass over pending events; with none pending the call returns at once
        // and the condition is tested again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Everything up to the integration is set up once, outside the measured time. Each run is then
// timed by hand from the request to the finished callback, so removing the file and the pause
// after it do not count.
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
    // The argument is in MiB: 100 << 20 is 104,857,600 bytes.
    const qint64 size = state.range(0) << 20;
    const QString remote = folder.filePath(QStringLiteral("payload"));
    {
        // The inner scope closes the file, which flushes its buffered bytes to disk before the
        // download reads it.
        QFile file(remote);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        // The size is a whole number of MiB, so 1 MiB blocks end exactly on it. fillRange counts
        // 32-bit words, hence 1,048,576 / 4 = 262,144 per block.
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    RemoteSessionState remoteState;
    TerminalProcessController controller(QDir::homePath(), std::nullopt, TerminalFontChoice::systemMonospaced, 13,
                                         TerminalRendererMode::cpu);
    controller.terminalView()->resize(900, 500);
    // Declared after the controller and the state whose addresses it is given, so it is destroyed
    // before them. It is also still null while the local shell prints its first output, which is
    // why the callback below tests it.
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
    // The callback runs inside spin's event processing and leaves the file name here; a non-empty
    // name is what ends the wait of each run.
    QString finishedFile;
    channel->onDownloadFinished = [&](const QString&, const QString& file) { finishedFile = file; };
    int progressPublications = 0;
    QObject::connect(&remoteState, &RemoteSessionState::transfersChanged, [&] { ++progressPublications; });

    double cpu = 0;
    double seconds = 0;
    // Taken once the session is up, so the growth reported at the end leaves out the cost of the
    // terminal and the channel.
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
    // The counter is cleared at the start of each run, so this is the last run's publications over
    // the mean run time. With 100 publications and runs of 4 s and 6 s it gives 100 / 5 = 20.
    state.counters["progress_per_s"] = seconds > 0 ? double(progressPublications) / (seconds / double(state.iterations())) : 0;
    state.counters["rss_growth_MiB"] = residentMiB() - rssBefore;
    channel->shutdown();
}
BENCHMARK(BM_Download)->Arg(100)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

// A session connected to the loopback sshd with an installed channel; shared by the uploads.
struct ConnectedSession {
    // Member order matters: the channel comes last and so is destroyed first, while the controller
    // and the state it points to still exist.
    QTemporaryDir folder;
    LoopbackSshd sshd{{QStringLiteral("exec /bin/bash --noprofile --norc -i"), false}};
    RemoteSessionState remoteState;
    std::unique_ptr<TerminalProcessController> controller;
    std::unique_ptr<RemoteShellChannel> channel;

    // To be called once, before the channel is used. False means that the sshd is not running or
    // that the integration was not active within 30 seconds; in the second case the channel exists
    // all the same, and the destructor shuts it down.
    bool connect()
    {
        QFile rc(QDir::home().filePath(QStringLiteral(".zshrc")));
        if (!rc.exists() && rc.open(QIODevice::WriteOnly))
            rc.write("PS1='local%# '\n");
        // QFile buffers what is written, so the close puts the prompt setting on disk before the
        // controller below starts the shell.
        rc.close();
        if (!sshd.isRunning())
            return false;
        controller = std::make_unique<TerminalProcessController>(QDir::homePath(), std::nullopt,
                                                                 TerminalFontChoice::systemMonospaced, 13,
                                                                 TerminalRendererMode::cpu);
        controller->terminalView()->resize(900, 500);
        controller->onOutput = [this] {
            if (channel)
                channel->noteOutput();
        };
        // The command must not be typed before the shell is ready; "local" is part of the prompt
        // written to .zshrc above.
        spin([&] { return controller->promptLineSnapshot().text.contains(QLatin1String("local")); }, 30000);
        controller->sendUserEquivalentInput(sshd.sshCommandLine().toUtf8() + "\r");
        channel = std::make_unique<RemoteShellChannel>(controller.get(), &remoteState, RemoteShellChannel::Configuration{},
                                                       folder.filePath(QStringLiteral("partial")), Clock::system());
        return spin([&] { return remoteState.integration() == RemoteIntegrationStatus::active(); }, 30000);
    }
    // The channel is null when connect() gave up early or was not called.
    ~ConnectedSession()
    {
        if (channel)
            channel->shutdown();
    }
};

// Measures memory, not time: the file is encoded and handed to the channel, and the upload is
// cancelled as soon as its first bytes are counted as transferred.
void BM_UploadStart(benchmark::State& state)
{
    ConnectedSession session;
    if (!session.connect()) {
        state.SkipWithError("no connected session");
        return;
    }
    const qint64 size = state.range(0) << 20;
    const QString target = session.folder.filePath(QStringLiteral("upload-target"));
    double peakOverFile = 0;
    for (auto _ : state) {
        // The coordinator's path: the file is read straight into its encoded form.
        const QString local = session.folder.filePath(QStringLiteral("upload-source"));
        {
            QFile file(local);
            file.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (qint64 written = 0; written < size; written += block.size()) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
                file.write(block);
            }
        }
        // Both the baseline and the reset come before the file is encoded, so the peak includes
        // the encoded payload as well as what the channel adds.
        const double baseline = residentMiB();
        resetPeakResident();
        QFile source(local);
        source.open(QIODevice::ReadOnly);
        const std::optional<QByteArray> payload = RemoteShellScript::dataBlock(source, size, QByteArrayLiteral(".\n"));
        const auto id = payload ? session.channel->requestEncodedUpload(*payload, size, local, target,
                                                                        RemoteTransfer::Purpose::upload)
                                : std::nullopt;
        // Looks the transfer up afresh at each call and returns a copy, or a default one when the
        // id is not listed. It dereferences `id`, so it may be called only once `id` is known to
        // be set; the `||` below keeps to that order.
        const auto transfer = [&] {
            for (const RemoteTransfer& t : session.remoteState.transfers()) {
                if (t.id == *id)
                    return t;
            }
            return RemoteTransfer{};
        };
        if (!id || !spin([&] { return transfer().transferredBytes > 0; }, 120000)) {
            state.SkipWithError("the upload did not stream");
            return;
        }
        // For example, a baseline of 100 MiB and a peak of 868 MiB with a 512 MiB file give 768 /
        // 512 = 1.5.
        peakOverFile = (statusMiB("VmHWM:") - baseline) / double(size >> 20);
        session.channel->cancelTransfer(*id);
        // Manual timing takes its time from this call; the constant is a placeholder, and the
        // result to read is the counter.
        state.SetIterationTime(0.001);
        // Lets the cancellation run to its end before the source file is written again or the
        // session is torn down.
        spin([&] { return !session.remoteState.isWaitingForPrompt() && transfer().isSettled(); }, 60000);
    }
    state.counters["peak_over_file"] = peakOverFile;
}
BENCHMARK(BM_UploadStart)->Arg(512)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// All runs share one terminal and one slow reader, with a new writer for each. A run is timed from
// the stop to the completion callback.
void BM_WriterStop(benchmark::State& state)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode keeps the terminal from echoing, translating or line-buffering the data, so the
    // reader gets the bytes as they were written.
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> reading{true};
    // At most 4,096 bytes leave per 10 ms, about 400 KiB/s. The 64 MiB below would need 16,384
    // reads, over 160 seconds, so the writer is still busy when it is told to stop.
    std::thread reader([&] {
        char buffer[4096];
        while (reading) {
            // The poll's timeout lets the thread see `reading` turn false even when no data comes;
            // a plain blocking read could hold up the join.
            pollfd readable{slave, POLLIN, 0};
            if (::poll(&readable, 1, 10) > 0)
                (void)!::read(slave, buffer, sizeof buffer);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const QByteArray data(64 << 20, 'x');
    std::vector<double> samples;
    for (auto _ : state) {
        auto writer = PTYDataWriter::create(master);
        // Atomic because the callback may run on another thread. The wait below handles no Qt
        // events, so completion has to arrive without the help of this thread's event loop.
        std::atomic<bool> done{false};
        writer->write(data, "\n.\n", {}, [&](bool) { done = true; });
        // Gives the writer time to fill the terminal's buffer, so that the stop meets a write in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        writer->stop(true);
        while (!done)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    // Sorted so that the last element is the slowest stop, the figure reported.
    std::sort(samples.begin(), samples.end());
    state.counters["max_ms"] = samples.empty() ? 0 : samples.back();
    // The reader uses the slave descriptor, so it is ended and joined before the descriptors are
    // closed.
    reading = false;
    reader.join();
    ::close(slave);
    ::close(master);
}
BENCHMARK(BM_WriterStop)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The environment is set before the application object exists, because Qt picks its platform
// plugin during construction, and shells started later inherit it. The offscreen plugin lets the
// terminal view work without a display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private home, so the session's shell and the application's folders never touch the
    // user's own.
    QTemporaryDir home;
    // HOME becomes the temporary folder itself, and each other variable a path in it named after
    // the variable, such as XDG_CACHE_HOME.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8() + (std::strcmp(name, "HOME") == 0 ? "" : QByteArray("/") + name));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
