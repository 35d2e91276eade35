/*
 * Drives the remote session coordinator through the calls a terminal makes: a command started,
 * output, user input, a prompt, a clock tick. A started command schedules probes, a probe that
 * finds a client sets the shared state and raises onConnected, and a prompt, a tick or a
 * disconnect ends the session and raises onDisconnected with a reason. FakeSession stands in for
 * the terminal and CoordinatorTest holds what the tests share. Time moves only through the manual
 * clock, so the schedules are exact. Where a client has to die, a forked child plays it, and the
 * test must reap that child.
 */
#include "RemoteShellPrinters.h"
#include "Models/RemoteSessionState.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/RemoteShellTerminal.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/TerminalProcessController.h"
#include "Services/TerminalSessionControlling.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A session controller without a view or a process, which is also the remote shell terminal:
// it answers what the coordinator and the channel ask and records what they do.
class FakeSession final : public QObject, public TerminalSessionControlling, public RemoteShellTerminal {
public:
    explicit FakeSession(Clock& clock) : m_clock(clock) {}

    // --- TerminalSessionControlling ---
    ObservableTerminalView* terminalView() const override { return nullptr; }
    TerminalFontChoice terminalFontChoice() const override { return TerminalFontChoice::systemMonospaced; }
    void setTerminalFontChoice(TerminalFontChoice) override {}
    qreal terminalFontSize() const override { return 13; }
    void setTerminalFontSize(qreal) override {}
    TerminalRendererMode terminalRendererMode() const override { return TerminalRendererMode::cpu; }
    void setTerminalRendererMode(TerminalRendererMode) override {}
    TerminalRendererMode originalRendererMode() const override { return TerminalRendererMode::cpu; }
    void setOriginalRendererMode(TerminalRendererMode) override {}
    bool isTUIActive() const override { return false; }
    AmbientTerminalColorSampler* ambientSampler() const override { return nullptr; }
    void startShell(const QString&) override {}
    void configureTerminalRenderer() override {}
    void applyTerminalAppearance(const TerminalAppearance&) override {}
    void sendShortcut(const ShortcutKind&) override {}
    // Records the requested count, so a test can check the limit as well as the text.
    std::optional<QString> captureTerminalTail(int lines) override
    {
        tailLines = lines;
        if (tail)
            return tail;
        // The lines above the cursor's, as the real controller reads them.
        QString text;
        // The cursor's own line counts towards the limit but isn't returned. With 32 lines on the
        // screen and a limit of 20, rows 12 to 30 are read, which is 19 lines.
        for (qsizetype row = std::max<qsizetype>(0, screen.size() - lines); row + 1 < screen.size(); ++row)
            text += screen[row].second + QLatin1Char('\n');
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    // Only records the client and sends no signal. A test that needs the delayed kill has to use
    // the real controller.
    void terminateRemoteClient(ProcessHandle::Shared client) override { terminated.append(client); }
    bool isShellRunning() const override { return true; }
    // Made-up values. The detectClient functions below ignore the descriptor and the process id
    // they are given.
    pid_t shellProcessIdentifier() const override { return 4242; }
    int terminalFileDescriptor() const override { return 7; }
    void sendUserEquivalentInput(const QByteArray&) override {}
    void feedTerminal(const QByteArray&) override {}
    void terminateShell() override {}
    void applyTerminalFont(TerminalFontChoice, qreal) override {}
    void setMaximumFrameRate(int) override {}
    void setAmbientSamplingEnabled(bool) override {}
    void setClipboardWriteAllowed(bool) override {}

    // --- RemoteShellTerminal ---
    const TerminalInputLedger& inputLedger() const override { return ledger; }
    // Without quietSince the last output is always now, so the measured silence stays at zero.
    // With it set to the current time, advancing the clock by 1 s gives one second of silence.
    QDateTime lastOutputAt() const override { return quietSince.value_or(m_clock.now()); }
    bool isAlternateScreenActive() const override { return false; }
    void beginHiddenOperation() override {}
    void sendToShell(const QString& text) override { sent += text; }
    void releaseHeldInput() override {}
    void revealConcealedOutput() override {}
    void revealConcealedOutputWithoutDataLines() override {}
    std::optional<int> linesSince(const TerminalCursorAnchor& anchor) const override
    {
        for (qsizetype row = 0; row < screen.size(); ++row) {
            if (screen[row].first == anchor.line)
                return int(screen.size() - row);
        }
        return std::nullopt;
    }
    QString concealedOutputText() const override { return {}; }
    // The cursor column is the length of the text, which puts the cursor right behind the prompt,
    // as in an idle shell.
    TerminalPromptLineSnapshot promptLineSnapshot() const override
    {
        return {promptLine, static_cast<int>(promptLine.size()), false, {}};
    }
    std::optional<TerminalCursorAnchor> currentCursorAnchor() const override
    {
        return screen.isEmpty() ? std::nullopt
                                : std::optional<TerminalCursorAnchor>(TerminalCursorAnchor{screen.last().first, 0});
    }
    void endRemoteOperation(const std::optional<TerminalCursorAnchor>&, int) override {}
    // Returns a default stream and calls neither callback, so no file data ever flows through this
    // fake.
    RemoteDataStream streamRemoteOperationData(const QByteArray&, const QByteArray&, const ProcessHandle::Shared&,
                                               std::function<void(qint64)>, std::function<void(bool)>) override
    {
        return {};
    }

    // When set, this is returned in place of the text taken from the screen.
    std::optional<QString> tail;
    int tailLines = 0;
    // Without it, output never stops; with it, the screen shows promptLine and is quiet.
    std::optional<QDateTime> quietSince;
    QString promptLine;
    // The screen's lines (id and text), top to bottom; the cursor is on the last one.
    QList<QPair<TerminalLineId, QString>> screen{{1, QString()}};

    // Prints a line where the cursor is; the cursor goes on to a new line.
    void print(const QString& line)
    {
        // Keeps two rules that the lookups rely on: the last line is the cursor's and is empty,
        // and line ids only grow, so an anchor never matches a later line.
        screen.last().second = line;
        screen.append({screen.last().first + 1, QString()});
    }
    QList<ProcessHandle::Shared> terminated;
    TerminalInputLedger ledger;
    // Everything sent piles up here. A test that looks for one particular command clears it first.
    QString sent;

private:
    Clock& m_clock;
};

// Members are destroyed in reverse order, so the coordinator, declared last, goes before the
// session, state, clock and preferences it points to. Keep it last when adding members.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = std::make_unique<SSHPreferences>(defaults);
    }

    // Builds a coordinator on the given controller, or on the fake session if there is none. It
    // may be called again within a test: session, state and the recorded lists carry over, so the
    // tests clear the lists they compare.
    void make(TerminalSessionControlling* controller = nullptr)
    {
        RemoteSessionCoordinator::Environment environment;
        environment.preferences = preferences.get();
        environment.clock = &clock;
        environment.downloadsDirectory = folder.filePath("Downloads");
        environment.editsDirectory = folder.filePath("edits");
        environment.transfersDirectory = folder.filePath("transfers");
        // Notes when each probe ran and reports whatever the test has put in found at that moment.
        environment.detectClient = [this](int, pid_t) {
            probes.append(clock.monotonicMilliseconds());
            return found;
        };
        coordinator = std::make_unique<RemoteSessionCoordinator>(controller ? controller : &session, &state, environment);
        coordinator->onConnected = [this](const RemoteLaunchDescription& d) { connected.append(d); };
        coordinator->onDisconnected = [this](const RemoteLaunchDescription& d, const std::optional<QString>& reason) {
            disconnected.append({d, reason});
        };
    }

    // Not for a test that calls disconnect(): that ends the client, which here would be the test
    // process itself.
    static DetectedRemoteClient client(const QStringList& arguments,
                                       DetectedRemoteClient::Kind kind = DetectedRemoteClient::Kind::ssh)
    {
        // This test process stands in for the client: it is alive and its pidfd is real.
        return {kind, ::getpid(), arguments, std::nullopt, ProcessHandle::open(::getpid())};
    }

    // A child process that stands in for a client until the test kills it.
    static DetectedRemoteClient childClient(const QStringList& arguments, DetectedRemoteClient::Kind kind)
    {
        // The caller has to kill the child and collect it with waitpid(). Until it is collected
        // its process id can't be reused, so the id and the handle opened below refer to the same
        // process.
        const pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        return {kind, child, arguments, std::nullopt, ProcessHandle::open(child)};
    }

    QTemporaryDir folder;
    // The settings live in memory, so the tests neither read nor change those of the user running
    // them.
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    std::unique_ptr<SSHPreferences> preferences;
    ManualClock clock;
    RemoteSessionState state;
    FakeSession session{clock};
    // What the next probe reports. Empty means that no remote client is running.
    std::optional<DetectedRemoteClient> found;
    // Clock readings in milliseconds, one for each probe.
    QList<qint64> probes;
    QList<RemoteLaunchDescription> connected;
    // A description paired with an absent reason stands for an end that needs no explanation.
    QList<QPair<RemoteLaunchDescription, std::optional<QString>>> disconnected;
    std::unique_ptr<RemoteSessionCoordinator> coordinator;
};

TEST_F(CoordinatorTest, probesOnAScheduleAfterACommandAndOnOutputAtMostTwiceASecond)
{
    make();
    coordinator->noteLocalCommandStarted("make");
    clock.advance(6s);
    // The four probes come 250, 800, 2000 and 5000 ms after the command. Nothing is found, so the
    // whole schedule runs.
    EXPECT_EQ(probes, (QList<qint64>{250, 800, 2000, 5000}));

    probes.clear();
    coordinator->noteLocalCommandStarted("make");
    clock.advance(500ms);
    coordinator->noteLocalCommandStarted("make test"); // replaces the pending schedule
    clock.advance(1s);
    coordinator->noteLocalPrompt(0); // cancels the rest
    clock.advance(10s);
    // The first command starts at 6000 and gets its probe at 6250. The second starts at 6500 and
    // drops the rest of that schedule, giving 6750 and 7300. The prompt at 7500 cancels what was
    // due at 8500 and 11500.
    EXPECT_EQ(probes, (QList<qint64>{6250, 6750, 7300}));

    // Before any local prompt, output probes, at most every 0.5 s; at the prompt it stops.
    probes.clear();
    // A new coordinator is needed because the old one has already seen a local prompt.
    coordinator = nullptr;
    make();
    for (int i = 0; i < 20; ++i) {
        coordinator->noteOutput();
        clock.advance(100ms);
    }
    // Output arrives every 100 ms from 0 to 1900 ms, so probes fall at 0, 500, 1000 and 1500 ms.
    EXPECT_EQ(probes.size(), 4);
    coordinator->noteLocalPrompt(0);
    probes.clear();
    coordinator->noteOutput();
    EXPECT_TRUE(probes.isEmpty());
}

TEST_F(CoordinatorTest, connectsWithTheRightIntegrationForEachKindOfClient)
{
    // Each row gives the typed line, the client a probe will find, the resulting status and
    // whether a channel exists. The last row shows that a host with integration switched off still
    // has a channel, unlike a remote program or mosh.
    struct Case {
        const char* typed;
        DetectedRemoteClient found;
        RemoteIntegrationStatus integration;
        bool channel;
    } cases[] = {
        {"ssh -p 2222 deploy@db1", client({"ssh", "-p", "2222", "deploy@db1"}), RemoteIntegrationStatus::connecting(), true},
        {"ssh db1 uptime", client({"ssh", "db1", "uptime"}),
         RemoteIntegrationStatus::off("This connection runs a program rather than a shell."), false},
        {"mosh db1", client({"mosh-client", "-#", "db1"}, DetectedRemoteClient::Kind::mosh),
         RemoteIntegrationStatus::off("mosh doesn't carry shell integration, so there is no file browser."), false},
        {"ssh off.example", client({"ssh", "off.example"}),
         RemoteIntegrationStatus::unavailable("Shell integration is off for this connection.", true), true},
    };
    preferences->setIntegrationDisabledHosts({"off.example"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        connected.clear();
        make();
        // Has to be set before the clock reaches the first probe at 250 ms.
        found = c.found;
        coordinator->noteLocalCommandStarted(c.typed);
        clock.advance(250ms);
        ASSERT_EQ(connected.size(), 1);
        EXPECT_EQ(state.connection(), connected.first());
        EXPECT_EQ(state.integration(), c.integration);
        EXPECT_EQ(coordinator->channel() != nullptr, c.channel);
        // Only the first row has a user and a port, so only there is the full form of the
        // destination checked.
        if (&c == &cases[0]) {
            EXPECT_EQ(connected.first().destination, QStringLiteral("deploy@db1:2222"));
        }
        // The probes due at 800, 2000 and 5000 ms all lie within these six seconds, so an empty
        // list means they were cancelled.
        probes.clear();
        clock.advance(6s);
        EXPECT_TRUE(probes.isEmpty()) << "a known client stops the probes";
        coordinator->shutdown();
        EXPECT_FALSE(state.connection());
    }
    // The list is never cleared in the loop, so this covers the shutdown of all four rows.
    EXPECT_TRUE(disconnected.isEmpty()) << "shutdown raises no disconnect";
}

TEST_F(CoordinatorTest, explainsTheEndAndWarnsWhenTheServerStopsAnswering)
{
    make();
    found = client({"ssh", "db1"});
    coordinator->noteLocalCommandStarted("ssh db1");
    clock.advance(250ms);
    ASSERT_TRUE(coordinator->hasClient());

    // The warning needs user input followed by eight seconds without output: a tick at 7 s does
    // nothing, the one at 8 s sets it. Output clears it at once, without waiting for a tick.
    coordinator->noteUserInput();
    clock.advance(7s);
    coordinator->tick(clock.now());
    EXPECT_FALSE(state.isUnresponsive());
    clock.advance(1s);
    coordinator->tick(clock.now());
    EXPECT_TRUE(state.isUnresponsive());
    coordinator->noteOutput();
    EXPECT_FALSE(state.isUnresponsive());

    // These lines and the error make 31, so with the cursor's line the screen holds 32, more than
    // the coordinator may ask for. The error is printed last and so stays within the part that is
    // read.
    for (int line = 0; line < 30; ++line)
        session.print(QStringLiteral("output %1").arg(line));
    session.print("ssh: connect to host db1 port 22: Connection refused");
    // ssh exits with 255 for its own errors, as opposed to passing on the status of the remote
    // command. The reason then comes from the text on the screen.
    coordinator->noteLocalPrompt(255);
    ASSERT_EQ(disconnected.size(), 1);
    EXPECT_EQ(disconnected.first().second, QStringLiteral("The server refused the connection."));
    EXPECT_EQ(session.tailLines, 20) << "at most the last 20 lines";
    coordinator->noteLocalPrompt(0);
    EXPECT_EQ(disconnected.size(), 1) << "a later prompt finds nothing to end";
}

TEST_F(CoordinatorTest, moshNeverWarnsAndAVanishedClientEndsTheSession)
{
    make();
    found = childClient({"mosh-client", "db1"}, DetectedRemoteClient::Kind::mosh);
    const pid_t child = found->processIdentifier;
    coordinator->noteLocalCommandStarted("mosh db1");
    clock.advance(250ms);
    coordinator->noteUserInput();
    // Far beyond the eight seconds after which an ssh session would be marked unresponsive.
    clock.advance(20s);
    coordinator->tick(clock.now());
    EXPECT_FALSE(state.isUnresponsive());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been killed and reaped, so this tick finds it gone. No local prompt was ever
    // noted in this test, so the session ends right away and without a reason, where the next test
    // has to wait.
    coordinator->tick(clock.now());
    ASSERT_EQ(disconnected.size(), 1);
    EXPECT_EQ(disconnected.first().second, std::nullopt);
    EXPECT_FALSE(coordinator->hasClient());
}

TEST_F(CoordinatorTest, aClientFoundGoneWaitsForThePromptThatBringsItsExitStatus)
{
    // The tick may find the client gone before the local shell's prompt reports how it ended;
    // where the shell reports prompts, a lost connection is still explained by its status.
    struct Case {
        const char* name;
        std::optional<std::int32_t> promptStatus; // none: the prompt never comes
        std::optional<QString> reason;
    } cases[] = {
        {"lost connection", 255, QStringLiteral("The connection was lost.")},
        {"logout", 0, std::nullopt},
        {"no prompt", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disconnected.clear();
        make();
        // This prompt shows that the local shell reports prompts, and that makes a vanished client
        // wait for its exit status.
        coordinator->noteLocalPrompt(0);
        found = childClient({"ssh", "db1"}, DetectedRemoteClient::Kind::ssh);
        const pid_t child = found->processIdentifier;
        coordinator->noteLocalCommandStarted("ssh db1");
        clock.advance(250ms);
        ASSERT_TRUE(coordinator->hasClient());

        // The same text is on the screen in each row. Only status 255 turns it into a reason;
        // after a logout with status 0 it is ignored.
        session.print("client_loop: send disconnect: Broken pipe");
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The first tick finds the client gone and the second, a second later, must still hold the
        // end back.
        coordinator->tick(clock.now());
        clock.advance(1s);
        coordinator->tick(clock.now());
        EXPECT_TRUE(disconnected.isEmpty()) << "ended before the prompt could come";
        if (c.promptStatus) {
            coordinator->noteLocalPrompt(*c.promptStatus);
        } else {
            // Five more ticks bring the wait to six seconds. It has to have run out by then, or a
            // shell that never prompts again would leave the session open.
            for (int second = 0; second < 5; ++second) {
                clock.advance(1s);
                coordinator->tick(clock.now());
            }
        }
        ASSERT_EQ(disconnected.size(), 1);
        EXPECT_EQ(disconnected.first().second, c.reason);
        EXPECT_FALSE(coordinator->hasClient());
        // An end that has been reported must not be reported again by a later tick.
        coordinator->tick(clock.now());
        EXPECT_EQ(disconnected.size(), 1);
    }
}

TEST_F(CoordinatorTest, disconnectKillsAClientThatIgnoresTerminate)
{
    // The real controller's delayed kill, on a fake terminal and the test's clock.
    TerminalProcessController controller(QDir::homePath(), std::nullopt, TerminalFontChoice::systemMonospaced, 13,
                                          TerminalRendererMode::cpu, std::make_unique<FakePseudoTerminal>(), clock);
    // The fake session only records terminateRemoteClient(), so the escalation to SIGKILL can be
    // seen only with the real controller.
    make(&controller);
    // The child says on a pipe once it ignores SIGTERM.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGTERM, SIG_IGN);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child ignores SIGTERM. Without this the signal could arrive earlier and end
    // the child, and the check below would fail now and then. The parent has closed its own write
    // end, so a child that dies early makes the read return 0 instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    found = DetectedRemoteClient{DetectedRemoteClient::Kind::ssh, child, QStringList{"ssh", "db1"}, std::nullopt,
                                 ProcessHandle::open(child)};
    coordinator->noteOutput(); // no prompt seen yet: probes
    ASSERT_TRUE(coordinator->hasClient());
    coordinator->disconnect();
    // The kill is due between 1.9 and 2.1 s after the disconnect on the test's clock.
    clock.advance(1900ms);
    int status = 0;
    // With WNOHANG a result of 0 means that the child is still running.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "SIGTERM is ignored";
    clock.advance(200ms);
    // The signal is sent while the clock advances, but the kernel ends the child in real time, so
    // this wait has to block.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(CoordinatorTest, aConnectionIsExplainedOnlyByWhatItPrintedAndADisconnectSaysWhoEndedIt)
{
    make();
    // Clients that live until they are told to go.
    const auto startClient = [&] {
        // Unlike the child of the previous test this one keeps the default action for SIGTERM, so
        // a polite request is enough to end it.
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                ::pause();
        }
        found = DetectedRemoteClient{DetectedRemoteClient::Kind::ssh, child, QStringList{"ssh", "db1"}, std::nullopt,
                                     ProcessHandle::open(child)};
        return child;
    };
    const auto connect = [&] {
        // The echoed command line is printed before the command is noted, so the cursor is already
        // on the line where the connection's own output will begin.
        session.print("$ ssh db1");
        coordinator->noteLocalCommandStarted("ssh db1");
        clock.advance(250ms);
        return coordinator->hasClient();
    };

    // A connection closed by the server says so.
    const pid_t first = startClient();
    ASSERT_TRUE(connect());
    session.print("Connection to db1 closed by remote host.");
    session.print("Connection to db1 closed.");
    // The child is still alive at this point. The local prompt alone ends the session, without
    // waiting for the process to go.
    coordinator->noteLocalPrompt(255);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    // The next one, ended by the user's Disconnect, says that, whatever the screen holds.
    const pid_t second = startClient();
    ASSERT_TRUE(connect());
    session.print("db1$ ls");
    coordinator->disconnect();
    // The fake session sends no signal, so this wait returns only if disconnect() has the child
    // signalled by the coordinator's side.
    ASSERT_EQ(::waitpid(second, nullptr, 0), second);
    // Both this text and status 255 look like a failure, but the user's own disconnect takes
    // precedence over them.
    session.print("Killed by signal 15.");
    coordinator->noteLocalPrompt(255);

    // One that ends without its own explanation is not explained by the first one's text, a few
    // lines further up.
    const pid_t third = startClient();
    ASSERT_TRUE(connect());
    // Counting from the line where this command's output began gives 2 with the cursor's line, so
    // only this one line is read. The last 20 lines would take in the first connection's closing
    // message and give the wrong reason.
    session.print("Killed by signal 9.");
    coordinator->noteLocalPrompt(255);
    ::kill(third, SIGKILL);
    ::waitpid(third, nullptr, 0);

    ASSERT_EQ(disconnected.size(), 3);
    EXPECT_EQ(disconnected[0].second, QStringLiteral("The server closed the connection."));
    EXPECT_EQ(disconnected[1].second, QStringLiteral("You ended the connection."));
    // Status 255 with no text that is recognized falls back to this general reason.
    EXPECT_EQ(disconnected[2].second, QStringLiteral("The connection ended unexpectedly."));
}

TEST_F(CoordinatorTest, anEditCopyThatNoEditorCouldOpenSaysSo)
{
    // Built by hand because make() leaves openFile unset, and this test is about an opener that
    // refuses.
    RemoteSessionCoordinator::Environment environment;
    environment.preferences = preferences.get();
    environment.clock = &clock;
    environment.downloadsDirectory = folder.filePath("Downloads");
    environment.editsDirectory = folder.filePath("edits");
    environment.transfersDirectory = folder.filePath("transfers");
    environment.detectClient = [](int, pid_t) { return client({"ssh", "db1"}); };
    QStringList opened;
    // Returning false reports that nothing could open the file; the path is kept for the check at
    // the end.
    environment.openFile = [&](const QString& path) {
        opened << path;
        return false;
    };
    coordinator = std::make_unique<RemoteSessionCoordinator>(&session, &state, environment);
    // Together with the second the clock advances below, this shows an idle remote prompt, so the
    // channel goes on to send its loader and there is something to answer.
    session.promptLine = QStringLiteral("u@db1:~$");
    session.quietSince = clock.now();
    coordinator->noteLocalCommandStarted("ssh db1");
    clock.advance(1s);
    ASSERT_TRUE(coordinator->channel());

    // The remote zsh answers the install as the integration would.
    using M = RemoteShellMessage;
    // Hands a signal to the handler installed on the session, as a terminal would after reading it
    // from the output.
    const auto deliver = [&](const RemoteShellSignal& signal) { session.remoteSignalHandler(signal, TerminalCursorAnchor{1, 0}); };
    // The first run of eight hex digits in the loader is its token, which the ready reply has to
    // repeat.
    const QString token = QRegularExpression("([0-9a-f]{8})").match(session.sent).captured(1);
    deliver(RemoteShellSignal::loader(RemoteLoaderReply::ready(token, RemoteShellScript::Shell::Zsh)));
    // The ready reply made the channel send its script after the first carriage return, as Base64
    // broken into lines. The newlines and the one character that ends the input are removed before
    // decoding.
    const QString payload = QString::fromUtf8(
        QByteArray::fromBase64(session.sent.mid(session.sent.indexOf('\r') + 1).toUtf8().replace("\n", "").chopped(1)));
    // The key and the boot id exist only inside the decoded script, and the messages below have to
    // carry them to be accepted as this shell's.
    const QString key = QRegularExpression("__qx_key=([0-9a-f]{32})").match(payload).captured(1);
    const QString boot = QRegularExpression("__qx_boot=([0-9a-f]{8})").match(payload).captured(1);
    deliver(RemoteShellSignal::message(key, M{M::Ready{boot, {RemoteShellScript::Shell::Zsh, "5.9", "u", "db1", "/home/u"}, "/home/u", 1}}));
    deliver(RemoteShellSignal::message(key, M{M::Prompt{0}}));
    // The integration counts as active once the shell has announced itself and then shown a
    // prompt.
    ASSERT_EQ(state.integration(), RemoteIntegrationStatus::active());

    // Leaves only the edit's own command in the text searched below.
    session.sent.clear();
    coordinator->editLocally(RemoteFileEntry{"/home/u/notes.txt", "notes.txt", RemoteFileEntry::Kind::file});
    clock.advance(1s);
    // The download gets its id when the command is sent, so the replies must take it from there.
    const QString id = QRegularExpression("__qx_op dl ([0-9a-f]{8})").match(session.sent).captured(1);
    ASSERT_FALSE(id.isEmpty()) << session.sent.toStdString();
    // Begin and end follow each other with no data between them, which fits a fake that streams
    // nothing and produces an empty copy.
    deliver(RemoteShellSignal::message(key, M{M::DownloadBegin{id, "/home/u/notes.txt", RemoteShellStatus::Kind::Ok, 0}}));
    deliver(RemoteShellSignal::message(key, M{M::DownloadEnd{id}}));
    deliver(RemoteShellSignal::message(key, M{M::Prompt{0}}));

    const QString copy = RemoteSessionCoordinator::editCopyPath(folder.filePath("edits"), "db1", "/home/u/notes.txt");
    EXPECT_EQ(opened, QStringList{copy});
    // The downloaded copy stays on disk although no editor opened it.
    EXPECT_TRUE(QFileInfo::exists(copy));
    ASSERT_EQ(state.transfers().size(), 1);
    // The download itself went through, yet the transfer is shown as failed, so the user learns
    // why no editor appeared.
    EXPECT_EQ(state.transfers().first().status,
              RemoteTransfer::Status::failed("No text editor could open the copy. Set $VISUAL or $EDITOR."));
    // The coordinator outlives this function, while openFile refers to the local list of opened
    // paths, so the work has to stop here.
    coordinator->shutdown();
}

TEST(RemoteFileNames, downloadsTakeFreeNamesAndEditCopiesResolveThePath)
{
    QTemporaryDir folder;
    // These files make their names taken. Both report.pdf and report 2.pdf exist, so the next free
    // name is report 3.pdf.
    for (const char* name : {"report.pdf", "report 2.pdf", "notes", ".profile", "archive.tar.gz"})
        QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    // The number goes before the last extension only, and a leading dot doesn't start an
    // extension. A slash becomes a dash, and an empty name or ".." becomes "file", so the result
    // always stays inside the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report 3.pdf"}, {"notes", "notes 2"},       {"", "file"},
        {"a/b", "a-b"},                 {".profile", ".profile 2"}, {"archive.tar.gz", "archive.tar 2.gz"},
        {"..", "file"},
        // Control characters show as their symbols, never as themselves.
        {"report\x1b[31m.txt", "report\u241b[31m.txt"}, {"a\tb\x7f", "a\u2409b\u2421"}, {"c1\u009b2J", "c1\ufffd2J"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(RemoteSessionCoordinator::uniquePath(folder.path(), QString::fromUtf8(name)), folder.filePath(QString::fromUtf8(expected)))
            << name;
    // Control characters are replaced in the folder names of the remote path too, while its
    // slashes are kept as folders. Escape, 0x1B, becomes U+241B.
    EXPECT_EQ(RemoteSessionCoordinator::editCopyPath("/e", "web1", "/srv/\x1b]0;x\x07/\x1b[2J.txt"),
              QStringLiteral("/e/web1/srv/\u241b]0;x\u2407/\u241b[2J.txt"));

    // "." is dropped and "b/.." cancels out, so different spellings of one remote path share one
    // copy.
    EXPECT_EQ(RemoteSessionCoordinator::editCopyPath("/e", "web1", "/a/./b/../c.txt"), QStringLiteral("/e/web1/a/c.txt"));
    // A ".." at the top has nothing to cancel and is dropped, so the copy can't leave the folder
    // of its host.
    EXPECT_EQ(RemoteSessionCoordinator::editCopyPath("/e", "deploy@db1:2222", "/../../etc/x"),
              QStringLiteral("/e/deploy@db1:2222/etc/x"));
}

TEST_F(CoordinatorTest, uploadsAreCheckedBeforeTheyAreQueued)
{
    make();
    QFile(folder.filePath("a.txt")).open(QIODevice::WriteOnly);
    // With no client there is no channel to queue on, and each refused file gets a line with its
    // name and the reason.
    EXPECT_EQ(coordinator->requestUpload({folder.filePath("a.txt")}, "/srv"), QStringList{"a.txt: not connected"});

    found = client({"ssh", "db1"});
    coordinator->noteLocalCommandStarted("ssh db1");
    clock.advance(250ms);
    // The channel exists but can't finish installing, because quietSince is unset and the fake
    // terminal never falls quiet.
    ASSERT_TRUE(coordinator->channel());
    QFile big(folder.filePath("big.iso"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(big.resize(RemoteSessionCoordinator::maximumUploadBytes + 1)); // sparse
    big.close();
    QFile locked(folder.filePath("locked"));
    locked.open(QIODevice::WriteOnly);
    locked.close();
    // With no permission bits left, even the file's owner can't open it for reading.
    locked.setPermissions({});
    QDir().mkpath(folder.filePath("dir"));
    QStringList expected{"dir: only files can be uploaded", "big.iso: larger than 512 MB"};
    if (::geteuid() != 0) // root reads any file
        expected << "locked: couldn't be read";
    // One request reports every refused file, in the order the paths were given.
    EXPECT_EQ(coordinator->requestUpload({folder.filePath("dir"), folder.filePath("big.iso"), folder.filePath("locked")}, "/srv"),
              expected);
    EXPECT_TRUE(coordinator->requestUpload({folder.filePath("a.txt")}, "/srv").isEmpty())
        << "while the channel installs, a file is skipped without a line";
    // Neither the refused files nor the skipped one may leave an entry in the list of transfers.
    EXPECT_TRUE(state.transfers().isEmpty());
}

} // namespace
