/*
 * Drives a terminal controller whose shell is a fake pseudo terminal that records launches and
 * writes and plays output and exits, while a manual clock moves the timers. Tests build the
 * controller through the fixture, feed it bytes and read the outcome from callbacks, the view, the
 * ledger or the fake's records. The controller owns the fake, so the fixture's pointer follows the
 * controller made last and must not be used after that one is gone. Uploads, the kill timer and
 * the GPU renderer are tested with a real pseudo terminal, a child process and a window.
 */
#include "Services/TerminalProcessController.h"

#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "support/LogCapture.h"
#include "support/ScopedGpuProbe.h"
#include "support/ScopedSandbox.h"
#include "Platform/TerminalView/TerminalGpuProbe.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The nonce set here is not the one a shell receives; the launch test compares the two to prove
// it.
TerminalBootstrapConfiguration sampleConfiguration()
{
    TerminalBootstrapConfiguration configuration;
    configuration.historyFilePath = "/s/history/zsh_history";
    configuration.bootstrapScriptPath = "/r/quillora_bootstrap.zsh";
    configuration.zshStartupDirectoryPath = "/s/zsh-startup";
    configuration.nonce = "00112233445566778899aabbccddeeff";
    return configuration;
}

// The nonce the last shell started was given on its descriptor.
QByteArray launchNonce(const FakePseudoTerminal& pty)
{
    return pty.lastLaunch().secretForDescriptor;
}

class ControllerTest : public ::testing::Test {
protected:
    // Returns a controller whose shell has already been started, with its view sized for about
    // forty columns by ten rows. A second call points `fake` at the new controller's terminal, so
    // anything needed from the earlier one has to be read first.
    std::unique_ptr<TerminalProcessController> make(TerminalRendererMode renderer = TerminalRendererMode::cpu,
                                                    qreal fontSize = 13,
                                                    std::optional<TerminalBootstrapConfiguration> configuration = sampleConfiguration())
    {
        auto pty = std::make_unique<FakePseudoTerminal>();
        // Taken before the move below, which leaves `pty` empty.
        fake = pty.get();
        auto controller = std::make_unique<TerminalProcessController>(QDir::homePath(), configuration,
                                                                      TerminalFontChoice::systemMonospaced, fontSize,
                                                                      renderer, std::move(pty), clock);
        ObservableTerminalView* view = controller->terminalView();
        const QSizeF cell = view->cellSize();
        // Cell sizes can be fractional, so a spare pixel keeps the last column and row from being
        // lost to rounding. A cell 7.83 wide gives 313.2, rounded up to 314 and then 315; one
        // 17.25 high gives 172.5, cut to 172 and then 173.
        view->resize(static_cast<int>(std::ceil(cell.width() * 40)) + 1, static_cast<int>(cell.height() * 10) + 1);
        return controller;
    }

    // A local message signed with the nonce of the shell started last.
    QByteArray local(const char* key, const QByteArray& value) const
    {
        // Gives ESC ] 1337 ; key = nonce : value BEL. The nonce is read at the time of the call,
        // so a message built before a restart carries the previous shell's nonce.
        return QByteArray("\x1b]1337;") + key + '=' + launchNonce(*fake) + ':' + value + '\x07';
    }

    // Declared in the fixture, so it outlives the controllers, which the tests hold as locals.
    ManualClock clock;
    // Not owned. It dangles once the controller that received the terminal is destroyed.
    FakePseudoTerminal* fake = nullptr;
};

TEST_F(ControllerTest, startsALoginZshWithTheIntegrationEnvironment)
{
    auto controller = make();
    ASSERT_EQ(fake->startCount(), 1);
    const PseudoTerminal::LaunchOptions& launch = fake->lastLaunch();
    EXPECT_EQ(launch.executable, "/bin/zsh");
    // A leading dash in argv[0] is the Unix convention that tells a shell it is a login shell.
    EXPECT_EQ(launch.argv0, "-zsh");
    EXPECT_EQ(launch.arguments, QStringList{"-il"});
    EXPECT_EQ(launch.workingDirectory, QDir::homePath());
    EXPECT_TRUE(std::is_sorted(launch.environment.begin(), launch.environment.end()));
    for (const char* entry : {"TERM=xterm-256color", "COLORTERM=truecolor", "ZDOTDIR=/s/zsh-startup",
                              "QUILLORA_BOOTSTRAP=/r/quillora_bootstrap.zsh", "QUILLORA_HISTORY_FILE=/s/history/zsh_history"})
        EXPECT_TRUE(launch.environment.contains(entry)) << entry;
    EXPECT_EQ(launch.environment.filter(QRegularExpression("^QUILLORA_ORIGINAL_ZDOTDIR=")).size(), 1);
    // Each shell gets a fresh nonce of its own on a descriptor, never in its environment, and
    // the view expects that one.
    const QByteArray nonce = launchNonce(*fake);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(nonce)).hasMatch());
    // The environment names the descriptor, not the secret read from it. The next two checks look
    // for a leak by value under whatever name, then by the name of the variable itself.
    EXPECT_TRUE(launch.environment.contains("QUILLORA_OSC_NONCE_FD=3"));
    EXPECT_TRUE(launch.environment.filter(QString::fromLatin1(nonce)).isEmpty());
    EXPECT_TRUE(launch.environment.filter(QRegularExpression("^QUILLORA_OSC_NONCE=")).isEmpty());
    EXPECT_NE(nonce, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(controller->terminalView()->expectedOSCNonce, QString::fromLatin1(nonce));
    // A restart has to replace the nonce and the view's expectation together; with one of them
    // left behind, the view would drop the new shell's local messages.
    controller->startShell(QDir::homePath());
    EXPECT_NE(launchNonce(*fake), nonce);
    EXPECT_EQ(controller->terminalView()->expectedOSCNonce, QString::fromLatin1(launchNonce(*fake)));
    EXPECT_TRUE(controller->isShellRunning());

    // Without a configuration: no integration and no nonce.
    auto plain = make(TerminalRendererMode::cpu, 13, std::nullopt);
    EXPECT_TRUE(fake->lastLaunch().environment.filter(QRegularExpression("^(ZDOTDIR|QUILLORA_OSC_NONCE_FD|QUILLORA_BOOTSTRAP)=")).isEmpty());
    EXPECT_TRUE(fake->lastLaunch().secretForDescriptor.isEmpty());
    EXPECT_TRUE(plain->terminalView()->expectedOSCNonce.isEmpty());

    // Has to exist before the controller is made, because the arguments are fixed at launch. In
    // zsh, +m turns job control off.
    ScopedSandbox sandbox;
    auto sandboxed = make();
    EXPECT_EQ(fake->lastLaunch().arguments, (QStringList{"-il", "+m"}));
}

TEST_F(ControllerTest, clampsTheFontSize)
{
    // Sizes are kept within 10 to 30 points: 8 becomes 10 and 42 becomes 30.
    EXPECT_EQ(make(TerminalRendererMode::cpu, 8)->terminalFontSize(), 10);
    EXPECT_EQ(make(TerminalRendererMode::cpu, 42)->terminalFontSize(), 30);
    auto controller = make(TerminalRendererMode::cpu, 14);
    // The limits hold for later changes too. The size 35 is cut to 30 while the family is taken as
    // given, and the view's own font has to show the cut size.
    controller->applyTerminalFont(TerminalFontChoice::family("Liberation Mono"), 35);
    EXPECT_EQ(controller->terminalFontSize(), 30);
    EXPECT_EQ(controller->terminalFontChoice(), TerminalFontChoice::family("Liberation Mono"));
    EXPECT_EQ(controller->terminalView()->terminalFont().pointSizeF(), 30);
}

TEST_F(ControllerTest, reportsTheShellsEventsThroughItsCallbacks)
{
    auto controller = make();
    QStringList events;
    controller->onOutput = [&] { events << "output"; };
    controller->onLocalPrompt = [&](std::optional<std::int32_t> s) { events << "prompt " + QString::number(s.value_or(-99)); };
    controller->onCommandExecuted = [&](const QString& c) { events << "run " + c; };
    controller->onCurrentCommandUpdate = [&](const QString& c) { events << "edit " + c; };
    controller->onDirectoryChange = [&](const QString& d) { events << "cd " + d; };
    controller->onStateChange = [&](bool running) { events << QString("running %1").arg(running); };
    controller->onProcessExit = [&](std::optional<int> s) { events << "exit " + QString::number(s.value_or(-1)); };
    std::optional<RemoteShellSignal> remote;
    controller->remoteSignalHandler = [&](const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>&) {
        remote = signal;
    };

    QTemporaryDir folder;
    // The same canonical form is sent and expected, so a temporary folder reached through a
    // symbolic link does not make the strings differ.
    const QString canonical = QDir(folder.path()).canonicalPath();
    // Another host's report is not a local folder; the shell's own comes with its prompt.
    fake->playOutput(local("CurrentCommand", "ls") + local("QuilloraCommand", "ls") + "\x1b]7;file://elsewhere/tmp\x07"
                     + "\x1b]7;file://" + canonical.toUtf8() + "\x07" + local("QuilloraPrompt", "2"));
    // The prompt arrives without a "cd" event, as the folder before it belongs to another host.
    fake->playOutput("\x1b]7;file://elsewhere/tmp\x07" + local("QuilloraPrompt", "2"));
    fake->playOutput("\x1b]1337;QuilloraR=k;cwd;p=%2Fsrv\x07");
    // A wait status holds the exit code in its second byte, so code 3 is 3 << 8 = 768. The
    // callback passes the raw status on, which is why "exit 768" is expected and not "exit 3".
    fake->playExit(3 << 8);
    // A chunk gives one "output" after the events parsed from it, however many sequences it holds.
    // Three chunks therefore give three; the last consists of a remote message, which goes to its
    // own handler and leaves no other entry here.
    EXPECT_EQ(events, (QStringList{"edit ls", "run ls", "cd " + canonical, "prompt 2", "output", "prompt 2", "output",
                                   "output", "running 0", "exit 768"}));
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->keyedMessage()->key, "k");

    // A restart runs a new shell in the same view.
    events.clear();
    controller->startShell(QDir::homePath());
    EXPECT_EQ(fake->startCount(), 2);
    // Replacing the shell reports the new running state and no second exit.
    EXPECT_EQ(events, QStringList{"running 1"});
}

TEST_F(ControllerTest, typedInputAndShortcutsAreRecordedInTheLedger)
{
    auto controller = make();
    int inputs = 0;
    controller->onUserInput = [&] { ++inputs; };

    // Moves the clock off its start, so that a time recorded at construction could not pass for
    // the time of the input.
    clock.advance(3s);
    controller->sendUserEquivalentInput("ls\r");
    // The carriage return submits the line and is not part of it.
    EXPECT_EQ(controller->inputLedger().lastSubmittedLine, "ls");
    EXPECT_EQ(controller->inputLedger().lastInputAt, clock.now());

    fake->clearWrites();
    controller->sendShortcut(ShortcutKind::make(ShortcutKind::Type::interrupt));
    EXPECT_EQ(fake->writes(), QList<QByteArray>{"\x03"});
    // The sequence grows by one for a call, not for a byte: the three bytes of "ls\r" made it 1,
    // and the interrupt makes it 2.
    EXPECT_EQ(controller->inputLedger().sequence, 2);
    EXPECT_EQ(inputs, 2);

    // Unlike the interrupt, a command shortcut sent this way writes nothing and does not count as
    // input.
    controller->sendShortcut(ShortcutKind::makeCommand("make"));
    EXPECT_EQ(fake->writes().size(), 1);
    EXPECT_EQ(inputs, 2);

    // Lines the remote integration types bypass all of it, even while input is held.
    controller->beginHiddenOperation();
    controller->sendToShell(" __qx_op ls 1 Lw==\r");
    // An empty line is not written. If it were, the last write checked below would be empty.
    controller->sendToShell({});
    // Held input is neither written nor counted yet. Both happen on release, when the count goes
    // from 2 to 3.
    controller->sendUserEquivalentInput("held");
    EXPECT_EQ(fake->writes().last(), " __qx_op ls 1 Lw==\r");
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(controller->inputLedger().sequence, 2);
    controller->releaseHeldInput();
    EXPECT_EQ(fake->writes().last(), "held");
    EXPECT_EQ(inputs, 3);
}

TEST_F(ControllerTest, fullScreenProgramsAskForTheGpuRendererAndFallBack)
{
    auto controller = make(TerminalRendererMode::cpu);
    QList<bool> states;
    LogCapture log;
    // 1049h switches to the alternate screen, as full-screen programs do, and 1049l goes back. The
    // view is in no window here, so the GPU renderer asked for cannot start.
    fake->playOutput("\x1b[?1049h");
    EXPECT_TRUE(controller->isTUIActive());
    // Falling back is expected, not a failure.
    EXPECT_FALSE(log.contains("Failed"));
    EXPECT_EQ(controller->terminalRendererMode(), TerminalRendererMode::cpu) << "the remembered mode is put back";

    // A settings change meanwhile only changes the mode the settings ask for.
    controller->setOriginalRendererMode(TerminalRendererMode::automatic);
    // Leaving full screen applies the mode set in the meantime, not the cpu mode that was in force
    // on entry.
    fake->playOutput("\x1b[?1049l");
    EXPECT_FALSE(controller->isTUIActive());
    EXPECT_EQ(controller->terminalRendererMode(), TerminalRendererMode::automatic);
}

// Needs OpenGL (on an X server: Mesa's software rasteriser under Xvfb); skipped elsewhere.
TEST_F(ControllerTest, fullScreenProgramsUseTheGpuRendererOnlyOnAGpu)
{
    QString reason;
    if (!TerminalGpuSurface::canRun(&reason)) {
        // With this variable set, a machine without OpenGL fails the test instead of skipping it,
        // so the loss cannot go unnoticed where OpenGL is expected.
        if (qEnvironmentVariableIsSet("QUILLORA_REQUIRE_OPENGL"))
            FAIL() << "no OpenGL: " << reason.toStdString();
        GTEST_SKIP() << "no OpenGL here: " << reason.toStdString();
    }
    QWidget window;
    // Runs one full-screen program under the given setting. It returns whether the GPU drew and
    // which mode was in force during the program, and checks itself that both are back to what the
    // setting asks for afterwards.
    const auto runLess = [&](TerminalRendererMode setting) {
        auto controller = make(setting);
        controller->terminalView()->setParent(&window);
        controller->terminalView()->show();
        window.show();
        // The GPU renderer needs a window that is really on screen, so the alternate screen is
        // entered after the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        fake->playOutput("\x1b[?1049h");
        // Both readings have to be taken before 1049l, which undoes the switch.
        const bool gpuWhileFullScreen = controller->terminalView()->isGpuRendererInUse();
        const TerminalRendererMode modeWhileFullScreen = controller->terminalRendererMode();
        fake->playOutput("\x1b[?1049l");
        EXPECT_EQ(controller->terminalRendererMode(), setting);
        EXPECT_EQ(controller->terminalView()->isGpuRendererInUse(), setting == TerminalRendererMode::metal);
        controller->terminalView()->setParent(nullptr);
        return std::pair{gpuWhileFullScreen, modeWhileFullScreen};
    };

    // The machine as it is: Mesa's llvmpipe (or any software rasteriser) is no GPU.
    if (TerminalGpuProbe::machine().kind == TerminalGpuProbe::Kind::Software) {
        EXPECT_EQ(runLess(TerminalRendererMode::cpu), std::pair(false, TerminalRendererMode::cpu));
    }
    // The same decided by the probe's double: the switch happens on a GPU only, while a GPU
    // chosen by name draws in software too.
    {
        // The double holds until the end of this block, so the two cases do not mix.
        const ScopedGpuProbe software(TerminalGpuProbe::Kind::Software, QStringLiteral("llvmpipe"));
        EXPECT_EQ(runLess(TerminalRendererMode::cpu), std::pair(false, TerminalRendererMode::cpu));
        EXPECT_EQ(runLess(TerminalRendererMode::metal), std::pair(true, TerminalRendererMode::metal));
    }
    {
        const ScopedGpuProbe hardware(TerminalGpuProbe::Kind::Hardware);
        // Here the cpu setting gives (true, metal) while the program is full screen, against
        // (false, cpu) with the software double. Nothing but the kind of GPU differs.
        EXPECT_EQ(runLess(TerminalRendererMode::cpu), std::pair(true, TerminalRendererMode::metal));
    }
}

TEST_F(ControllerTest, aGpuRendererWaitsForAWindowAndFallsBackToCpu)
{
    LogCapture log;
    auto controller = make(TerminalRendererMode::metal);
    // With no window yet, the requested mode stands and nothing is logged about a renderer.
    EXPECT_EQ(controller->terminalRendererMode(), TerminalRendererMode::metal);
    EXPECT_FALSE(log.contains("renderer"));

    QWidget window;
    controller->terminalView()->setParent(&window);
    controller->terminalView()->show();
    window.show();
    // The fallback is no failure, and the stored raw value never shows.
    EXPECT_FALSE(log.contains("Failed"));
    EXPECT_FALSE(log.contains("metal"));
    EXPECT_EQ(controller->terminalRendererMode(), TerminalRendererMode::cpu);
    // The window was declared later, so it is destroyed before the controller, and a Qt parent
    // deletes its children. Taking the view out keeps it alive for the controller.
    controller->terminalView()->setParent(nullptr);
}

TEST_F(ControllerTest, appearanceSetsTheBackgroundOpacity)
{
    auto controller = make();
    TerminalAppearance appearance;
    appearance.backgroundOpacity = 0.5;
    controller->applyTerminalAppearance(appearance);
    // The tolerance covers a channel of eight bits, where one half becomes 128 / 255, about 0.502.
    EXPECT_NEAR(controller->terminalView()->backgroundColor().alphaF(), 0.5, 0.01);
    // Nearly opaque has to come out fully opaque: 0.9995 × 255 is 254.87, which would be 254 if it
    // were cut off instead of rounded.
    appearance.backgroundOpacity = 0.9995;
    controller->applyTerminalAppearance(appearance);
    EXPECT_EQ(controller->terminalView()->backgroundColor().alpha(), 255);
}

// Switching to a dark palette (the appearance setting) restyles every running terminal,
// wherever its view is: in a pane of the window, under widgets that style themselves with a
// style sheet (which keeps Qt's palette change from them), or kept aside while its session
// is not selected.
TEST_F(ControllerTest, colorsFollowTheApplicationPalette)
{
    struct Case {
        const char* name;
        bool inHost;
        bool underStyleSheet;
    };
    const Case cases[] = {
        {"in a pane", true, false},
        {"in a pane under a style sheet", true, true},
        {"kept aside", false, false},
    };
    // A new controller and window for each case, so no style sheet or palette state carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = make();
        ObservableTerminalView* view = controller->terminalView();
        QWidget window;
        auto* host = new QWidget(&window);
        if (c.underStyleSheet)
            window.setStyleSheet(QStringLiteral("QSplitter::handle { background-color: red; }"));
        if (c.inHost)
            view->setParent(host);
        window.show();
        TerminalAppearance appearance;
        // Half opacity is set before the palette changes, to show below that restyling keeps it.
        appearance.backgroundOpacity = 0.5;
        controller->applyTerminalAppearance(appearance);
        // The palette belongs to the whole application, so it has to be put back for the next case
        // and for later tests in the same process.
        const QPalette before = QApplication::palette();
        EXPECT_EQ(view->caretColor(), ChromePalette::current().systemBlue());

        QPalette dark = before;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(20, 20, 22));
        dark.setColor(QPalette::Text, QColor(240, 240, 240));
        QApplication::setPalette(dark);
        // Lets events still queued by the palette change reach the widgets before the colours are
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->foregroundColor().rgb(), QColor(240, 240, 240).rgb());
        // rgb() leaves the alpha out, which is one half here and is checked on its own in the next
        // line.
        EXPECT_EQ(view->backgroundColor().rgb(), QColor(20, 20, 22).rgb());
        EXPECT_NEAR(view->backgroundColor().alphaF(), 0.5, 0.01);
        EXPECT_EQ(view->caretColor(), ChromePalette::current().systemBlue());
        EXPECT_TRUE(ChromePalette::current().scheme().isDark());
        QApplication::setPalette(before);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->foregroundColor().rgb(), before.color(QPalette::Text).rgb());
        // As with other windows declared after their controller, the view must leave before the
        // window deletes its children.
        view->setParent(nullptr);
    }
}

TEST_F(ControllerTest, endingAHiddenOperationDropsItsOutputButKeepsInputHeld)
{
    auto controller = make();
    fake->playOutput("$ ");
    const auto anchor = controller->currentCursorAnchor();
    // Ending an operation that was never begun must do no harm, so the same call is made before
    // and after a real one.
    controller->endRemoteOperation(anchor, 1);
    EXPECT_FALSE(controller->terminalView()->isConcealingOutput());

    controller->beginHiddenOperation();
    fake->playOutput(" __qx_op ls\r\nsecret reply\r\n");
    // The concealed text is kept raw, with the echoed command and the CR LF line ends.
    EXPECT_EQ(controller->concealedOutputText(), " __qx_op ls\r\nsecret reply\r\n");
    controller->endRemoteOperation(anchor, 1);
    EXPECT_FALSE(controller->terminalView()->isConcealingOutput());
    // Ending the operation stops the concealing but does not release the input; that takes a
    // separate call to releaseHeldInput.
    EXPECT_TRUE(controller->terminalView()->isHoldingInput());
    // No line above the cursor means that nothing of the reply reached the screen. The prompt is
    // still in place, and its snapshot drops the trailing space.
    EXPECT_EQ(controller->captureTerminalTail(20), std::nullopt);
    EXPECT_EQ(controller->promptLineSnapshot().text, "$");
}

TEST_F(ControllerTest, capturesTheLinesAboveTheCursor)
{
    auto controller = make();
    // An empty screen gives no value rather than an empty string.
    EXPECT_EQ(controller->captureTerminalTail(20), std::nullopt);
    fake->playOutput("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n$ ");
    EXPECT_EQ(controller->captureTerminalTail(20), "one\ntwo\nthree\nfour\nfive\n");
    // The limit counts the cursor's own line, although its text is left out. Of the two lines
    // asked for, one is the prompt, which leaves "five".
    EXPECT_EQ(controller->captureTerminalTail(2), "five\n");
}

TEST_F(ControllerTest, countsTheLinesSinceAnAnchorUntilItsLineIsGone)
{
    auto controller = make();
    fake->playOutput("old\r\n$ ssh db1\r\n");
    const std::optional<TerminalCursorAnchor> start = controller->currentCursorAnchor();
    ASSERT_TRUE(start);
    // The anchor sits on the empty line below the command, and the count includes that line, so it
    // starts at 1. Two lines of output make it 3.
    EXPECT_EQ(controller->linesSince(*start), 1);
    fake->playOutput("one\r\ntwo\r\n");
    EXPECT_EQ(controller->linesSince(*start), 3);
    // The count can be passed on as the limit because both include the cursor's line: 3 gives the
    // two lines of output and nothing from before the anchor.
    EXPECT_EQ(controller->captureTerminalTail(*controller->linesSince(*start)), "one\ntwo\n");
    fake->playOutput("\x1b[H\x1b[2J"); // the screen is cleared: everything on it is newer
    EXPECT_EQ(controller->linesSince(*start), std::nullopt);
}

TEST_F(ControllerTest, streamsUploadsIntoThePseudoTerminalAndReportsOnTheMainThread)
{
    auto controller = make();
    // The upload is written to a master descriptor, so a real pseudo terminal is needed. The slave
    // can be opened only after grantpt and unlockpt.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode is essential. The data has no line end, so a terminal in line mode would never hand
    // it to the reader, and echo would send it back to the master.
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    fake->setMasterFd(master);

    QThread* const mainThread = QThread::currentThread();
    QList<qint64> progress;
    std::optional<bool> completion;
    bool onMainThread = true;
    const QByteArray data(50000, 'd');
    controller->streamRemoteOperationData(
        data, "\n.\n", {},
        [&](qint64 written) {
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            progress << written;
        },
        [&](bool success) {
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            completion = success;
        });
    // The hold is taken before the call returns and is gone again by the time completion has been
    // reported.
    EXPECT_EQ(fake->writeHolds(), 1) << "nothing else is written into the terminal while the data streams";

    QByteArray received;
    char buffer[65536];
    // qWaitFor runs the event loop between its checks, which lets the callbacks arrive on this
    // thread, while the reads inside make room for the writer. Without either one the upload would
    // not finish.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pollfd readable{slave, POLLIN, 0};
        // A poll with no timeout takes what is there now, so the read never blocks the thread the
        // callbacks need.
        while (::poll(&readable, 1, 0) > 0) {
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        return completion.has_value() && received.size() == data.size();
    }, 10000));
    EXPECT_EQ(completion, true);
    EXPECT_EQ(fake->writeHolds(), 0);
    // The bytes match the data alone, so the second argument of the call is not sent when the
    // upload succeeds.
    EXPECT_EQ(received, data);
    ASSERT_FALSE(progress.isEmpty());
    // Progress is a running total, not the size of the last step.
    EXPECT_EQ(progress.last(), data.size());
    EXPECT_TRUE(onMainThread);
    ::close(slave);
    // The fake forgets the descriptor before it is closed, since the system may give the same
    // number to another file.
    fake->setMasterFd(-1);
    ::close(master);
}

TEST_F(ControllerTest, anUploadStillReportsOnTheMainThreadAfterItsSessionClosed)
{
    auto controller = make();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The master is non-blocking, so a full terminal answers the writer with EAGAIN instead of
    // stopping it inside write.
    fake->setMasterFd(master);

    QThread* const mainThread = QThread::currentThread();
    bool started = false;
    std::optional<bool> completion;
    bool onMainThread = true;
    // One mebibyte, 1048576 bytes, is more than the terminal buffers, so the upload cannot finish
    // before something reads the slave.
    const QByteArray data(1 << 20, 'd');
    controller->streamRemoteOperationData(
        data, {}, {}, [&](qint64) { started = true; },
        [&](bool success) {
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            completion = success;
        });

    // Nobody reads yet, so the writer waits on a full terminal while the session goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 60000));
    // The upload has to go on without the controller. `fake` dangles from here on, which is why it
    // is not told about the closing of the descriptor below. The callbacks refer to locals of this
    // test, which stay alive through the wait.
    controller.reset();

    qsizetype received = 0;
    char buffer[65536];
    // The slave is drained before completion is tested, so bytes written just before the report
    // are still counted.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pollfd readable{slave, POLLIN, 0};
        while (::poll(&readable, 1, 0) > 0) {
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received += n;
        }
        return completion.has_value();
    }, 10000));
    // Closing the session does not cancel an upload under way: it ends in success with all of its
    // bytes delivered.
    EXPECT_EQ(completion, true);
    EXPECT_EQ(received, data.size());
    EXPECT_TRUE(onMainThread);
    ::close(slave);
    ::close(master);
}

TEST_F(ControllerTest, killsARemoteClientThatOutlivesItsTerminationByTwoSeconds)
{
    auto controller = make();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ignores SIGTERM and sleeps, so it takes SIGKILL to end it. After fork it keeps to
    // calls that are allowed in a signal handler, and _exit skips the exit handlers inherited from
    // the test program.
    if (child == 0) {
        ::signal(SIGTERM, SIG_IGN);
        ::pause();
        ::_exit(0);
    }
    // Opened while the child has not been reaped, so the process ID cannot yet belong to another
    // process.
    const ProcessHandle::Shared client = ProcessHandle::open(child);
    ASSERT_TRUE(client);
    controller->terminateRemoteClient(client);
    controller->terminateRemoteClient(nullptr);

    clock.advance(1999ms);
    // With WNOHANG, waitpid returns 0 for a child that is still running. The next millisecond
    // completes the two seconds.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "still running";
    clock.advance(1ms);
    int status = 0;
    // Waits for real, as the kill takes effect outside the manual clock, and reaps the child.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(ControllerTest, insideTheSandboxPromptsAndCommandsSteerTheLineDiscipline)
{
    ScopedSandbox sandbox;
    auto controller = make();
    fake->playOutput("motd\r\n"); // probes for a client now, so the next probe waits 0.3 s
    fake->playOutput(local("QuilloraPrompt", "0"));
    EXPECT_TRUE(controller->lineDiscipline().modes().isAtPrompt);
    // The command's text is enough to end the prompt state and to assume a remote client; no such
    // process exists in this test.
    fake->playOutput(local("QuilloraCommand", "ssh%20host"));
    EXPECT_FALSE(controller->lineDiscipline().modes().isAtPrompt);
    EXPECT_TRUE(controller->lineDiscipline().modes().hasRemoteClient);
    fake->playOutput("\x1b[?1049h");
    EXPECT_TRUE(controller->lineDiscipline().modes().isFullScreen);

    // Output later asks the terminal itself, which runs no client here.
    clock.advance(301ms);
    // 301 ms is just past the 0.3 s between probes, so this output triggers one. It finds no
    // client and withdraws what the command's text had suggested.
    fake->playOutput("x");
    EXPECT_FALSE(controller->lineDiscipline().modes().hasRemoteClient);
}

} // namespace

TEST_F(ControllerTest, samplesTheAmbientColourAfterOutputAndStopsWhenSwitchedOff)
{
    auto controller = make();
    AmbientTerminalColorSampler* sampler = controller->ambientSampler();
    ASSERT_NE(sampler, nullptr);
    // The view is never shown in this test, so visibility is answered for it.
    sampler->setVisibilityTest([] { return true; });
    QList<AmbientTerminalColor> colours;
    controller->onAmbientColorChange = [&](const AmbientTerminalColor& colour) { colours.append(colour); };

    // Sets a red background and clears the screen, which fills it with that colour.
    fake->playOutput("\x1b[41m\x1b[2J");
    // The pass comes 80 ms after the output: nothing after 79 ms, one report a millisecond later.
    clock.advance(79ms);
    EXPECT_TRUE(colours.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(colours.size(), 1);
    EXPECT_GT(colours.first().energy, 0.6);
    EXPECT_EQ(colours.first().bands.size(), 12);
    EXPECT_EQ(controller->ambientColor(), colours.first());

    // Resizing, scrolling and a new appearance each ask for a pass too.
    const auto asksForAPass = [&](const std::function<void()>& change) {
        // Ten seconds let an earlier pass run out, so one pending after the change must come from
        // the change.
        clock.advance(10s);
        EXPECT_FALSE(sampler->hasPendingPass());
        change();
        return sampler->hasPendingPass();
    };
    ObservableTerminalView* view = controller->terminalView();
    EXPECT_TRUE(asksForAPass([&] {
        const QSize before = view->size();
        view->resize(before.width() / 2, before.height());
        QResizeEvent resized(view->size(), before);  // a hidden widget gets none by itself
        QApplication::sendEvent(view, &resized);
    }));
    EXPECT_TRUE(asksForAPass([&] { controller->applyTerminalAppearance({0.5, WindowMaterial::sidebar, true}); }));
    // Thirty line feeds push lines off a view of about ten rows, which gives scrollUp something to
    // scroll to. The pass they ask for runs out in the helper.
    fake->playOutput(QByteArray(30, '\n'));
    EXPECT_TRUE(asksForAPass([&] { view->scrollUp(3); }));

    // Emptied so that the one entry expected next can come only from switching off, which reports
    // neutral at once, without the clock moving.
    colours.clear();
    controller->setAmbientSamplingEnabled(false);
    EXPECT_FALSE(controller->isAmbientSamplingEnabled());
    ASSERT_EQ(colours.size(), 1);
    EXPECT_EQ(colours.first(), AmbientTerminalColor::neutral());
    EXPECT_EQ(controller->ambientColor(), AmbientTerminalColor::neutral());
    // Fresh green output has to leave the count at 1, even a full second later.
    fake->playOutput("\x1b[42m\x1b[2J");
    clock.advance(1s);
    EXPECT_EQ(colours.size(), 1);
}
