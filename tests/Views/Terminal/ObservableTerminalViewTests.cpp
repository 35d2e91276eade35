#include "Views/Terminal/ObservableTerminalView.h"

#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "support/ScopedSandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef");

QByteArray local(const char* key, const QByteArray& value)
{
    return QByteArray("\x1b]1337;") + key + '=' + nonce.toLatin1() + ':' + value + '\x07';
}

class ObservableTerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto pty = std::make_unique<FakePseudoTerminal>();
        fake = pty.get();
        view = std::make_unique<ObservableTerminalView>(std::move(pty), clock);
        QFont font(QStringLiteral("Monospace"));
        font.setPixelSize(12);
        view->setTerminalFont(font);
        const QSizeF cell = view->cellSize();
        view->resize(static_cast<int>(std::ceil(cell.width() * 40)) + 1, static_cast<int>(cell.height() * 10) + 1);
        view->show();
        ASSERT_EQ(view->columns(), 40);
        ASSERT_EQ(view->rows(), 10);
        view->expectedOSCNonce = nonce;
        ASSERT_TRUE(view->startProcess("/bin/zsh", {"-il"}, {}, {}, "-zsh"));
    }

    QString row(int r) const { return view->emulator().screenLine(r).text(TerminalLine::Trailing::Trim); }

    void type(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &event);
    }

    void wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, modifiers, phase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    ManualClock clock;
    FakePseudoTerminal* fake = nullptr;
    std::unique_ptr<ObservableTerminalView> view;
};

TEST_F(ObservableTerminalViewTest, aMessageSeesTheScreenUpToItselfAndConcealingTakesTheRest)
{
    QString screenAtPrompt;
    std::optional<int> status;
    int batches = 0;
    view->onDataReceived = [&] { ++batches; };
    view->onLocalPrompt = [&](std::optional<int> s) {
        status = s;
        screenAtPrompt = row(0);
        view->beginHiddenOperation();
    };

    clock.advance(std::chrono::seconds(5));
    fake->playOutput("before" + local("QuilloraPrompt", "0") + "after");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(screenAtPrompt, "before");
    EXPECT_EQ(row(0), "before");
    EXPECT_EQ(view->concealedOutput(), "after");
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(view->lastOutputAt(), clock.now());

    view->endConcealmentRevealingOutput();
    EXPECT_EQ(row(0), "beforeafter");

    fake->playOutput({});
    EXPECT_EQ(batches, 1);
}

TEST_F(ObservableTerminalViewTest, dispatchesLocalAndRemoteMessages)
{
    QStringList events;
    view->onLocalPrompt = [&](std::optional<int> s) { events << "prompt " + (s ? QString::number(*s) : "none"); };
    view->onCommandExecuted = [&](const QString& c) { events << "run " + c; };
    view->onCommandUpdate = [&](const QString& c) { events << "edit " + c; };
    std::optional<TerminalCursorAnchor> promptAnchor;
    view->onRemoteSignal = [&](const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor) {
        if (signal.loaderReply())
            events << QString("loader anchor=%1").arg(anchor.has_value());
        else if (const auto* keyed = signal.keyedMessage()) {
            events << QString("remote %1 anchor=%2").arg(keyed->key).arg(anchor.has_value());
            if (keyed->message.as<RemoteShellMessage::Prompt>())
                promptAnchor = anchor;
        }
    };
    view->onAskpassRequest = [&](const SandboxAskpassRequest&) { events << "askpass"; };

    fake->playOutput(local("QuilloraCommand", "ls%20-l") + local("CurrentCommand", "git%20st") + local("QuilloraPrompt", "x")
                     + "\x1b]1337;QuilloraPrompt=0\x07"                          // unsigned: dropped
                     + "\x1b]1337;QuilloraRL=abcd;st=ready;sh=zsh\x07"           // remote loader
                     + "\x1b]1337;QuilloraR=k1;cwd;p=%2Ftmp\x07"                 // remote message
                     + "$ \x1b]1337;QuilloraR=k1;prompt;st=0\x07"                // remote prompt
                     + local("QuilloraAskpass", "secret;qx-askpass.abcd1234;UGFzcw==")); // not sandboxed
    EXPECT_EQ(events, (QStringList{"run ls -l", "edit git st", "prompt none", "loader anchor=0", "remote k1 anchor=0",
                                   "remote k1 anchor=1"}));
    ASSERT_TRUE(promptAnchor.has_value());
    EXPECT_EQ(promptAnchor->column, 2);
    EXPECT_EQ(promptAnchor->line, view->emulator().lineIdAtScreenRow(0));
}

// Any program's output may hold an OSC 7; the shell's own is the one written directly before
// its signed prompt report, and only that one is reported, however the output is split.
TEST_F(ObservableTerminalViewTest, onlyTheOSC7DirectlyBeforeASignedPromptIsReported)
{
    QStringList events;
    view->onCurrentDirectoryReported = [&](const QString& location) { events << "cd " + location; };
    view->onLocalPrompt = [&](std::optional<int> s) { events << "prompt " + QString::number(s.value_or(-1)); };
    const QByteArray shell = "\x1b]7;file://host/home/me\x07" + local("QuilloraPrompt", "0");
    const QByteArray planted = "\x1b]7;file://host/etc\x07";
    struct Case {
        const char* name;
        QList<QByteArray> batches;
        QStringList expected;
    };
    const QStringList shellsReport{"cd file://host/home/me", "prompt 0"};
    const QList<Case> cases = {
        {"the shell's report", {shell}, shellsReport},
        {"ended by ESC \\", {"\x1b]7;file://host/home/me\x1b\\" + local("QuilloraPrompt", "0")}, shellsReport},
        {"split between the two sequences", {shell.left(shell.indexOf('\x07') + 1), shell.mid(shell.indexOf('\x07') + 1)},
         shellsReport},
        {"split inside both sequences", {shell.left(5), shell.mid(5, 20), shell.mid(25, 20), shell.mid(45)}, shellsReport},
        {"a program's before the shell's", {"out" + planted + "put\r\n", shell}, shellsReport},
        {"a program's, then a byte", {planted + " " + local("QuilloraPrompt", "0")}, {"prompt 0"}},
        {"a program's, then a byte in the next batch", {planted, " ", local("QuilloraPrompt", "0")}, {"prompt 0"}},
        {"a program's, then another sequence", {planted + "\x1b]2;title\x07" + local("QuilloraPrompt", "0")}, {"prompt 0"}},
        {"a program's before an unsigned prompt", {planted + "\x1b]1337;QuilloraPrompt=0\x07"}, {}},
        {"a program's after the prompt", {local("QuilloraPrompt", "0") + planted, "\x1b]2;t\x07"}, {"prompt 0"}},
        {"a program's before a signed command line", {planted + local("QuilloraCommand", "ls")}, {}},
    };
    for (const Case& c : cases) {
        events.clear();
        for (const QByteArray& batch : c.batches)
            fake->playOutput(batch);
        EXPECT_EQ(events.join(" | ").toStdString(), c.expected.join(" | ").toStdString()) << c.name;
        // What the case left behind does not reach the next one.
        fake->playOutput("\r\n");
    }
}

TEST_F(ObservableTerminalViewTest, askpassRequestsReachTheCallbackOnlyInsideTheSandbox)
{
    ScopedSandbox sandbox;
    std::optional<SandboxAskpassRequest> request;
    view->onAskpassRequest = [&](const SandboxAskpassRequest& r) { request = r; };
    fake->playOutput(local("QuilloraAskpass", "secret;qx-askpass.abcd1234;UGFzcw=="));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->prompt, "Pass");
    EXPECT_EQ(request->replyPath, *SandboxAskpassRequest::temporaryDirectory() + "/qx-askpass.abcd1234");

    request.reset();
    fake->playOutput(local("QuilloraAskpass", "secret;qx-askpass.abc/1234;UGFzcw=="));
    EXPECT_FALSE(request.has_value());
}

TEST_F(ObservableTerminalViewTest, heldInputQueuesEverySourceAndIsReleasedInOnePiece)
{
    QList<QByteArray> reported;
    view->onUserInput = [&](const QByteArray& bytes) { reported << bytes; };

    view->beginHiddenOperation();
    type(Qt::Key_A, "a");
    QApplication::clipboard()->setText("pasted");
    view->paste();
    view->sendUserEquivalentInput("typed");
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(fake->writes().isEmpty());

    // The emulator's own answers are never held (output shown again, input still held).
    view->endConcealmentRevealingOutput();
    fake->playOutput("\x1b[6n");
    ASSERT_EQ(fake->writes().size(), 1);
    EXPECT_TRUE(fake->writes().first().endsWith('R'));
    EXPECT_TRUE(reported.isEmpty());

    fake->clearWrites();
    view->releaseHeldInput();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(), "apastedtyped");
    EXPECT_EQ(fake->writes(), QList<QByteArray>{"apastedtyped"});

    // Not holding any more: straight through, and nothing for nothing.
    view->sendUserEquivalentInput("x");
    view->sendUserEquivalentInput({});
    view->releaseHeldInput();
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(fake->written(), "apastedtypedx");
}

TEST_F(ObservableTerminalViewTest, insideTheSandboxTypedInterruptsBecomeSignals)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    fake->setMasterFd(master);
    {
        ScopedSandbox sandbox;
        view->sendUserEquivalentInput("ab\x03");
        EXPECT_EQ(fake->groupSignals(), QList<int>{SIGINT});
        view->beginHiddenOperation();
        view->sendUserEquivalentInput("\x1c");
        EXPECT_EQ(fake->groupSignals(), QList<int>{SIGINT});
        view->releaseHeldInput();
        EXPECT_EQ(fake->groupSignals(), (QList<int>{SIGINT, SIGQUIT}));
    }
    view->sendUserEquivalentInput("\x03");
    EXPECT_EQ(fake->groupSignals(), (QList<int>{SIGINT, SIGQUIT})) << "outside the sandbox the kernel does it";
    ::close(master);
}

TEST_F(ObservableTerminalViewTest, concealedOutputIsCappedAndReadableWithoutEscapes)
{
    view->beginHiddenOperation();
    fake->playOutput("\x1b[1mbold\x1b[0m \x1b]1337;QuilloraR=k;done\x07plain\x1b]0;title\x1b\\\x1b[?25l!");
    EXPECT_EQ(view->concealedOutputText(), "bold plain!");
    EXPECT_EQ(row(0), "");

    fake->playOutput(QByteArray(70000, 'x'));
    EXPECT_TRUE(view->concealedOutputOverflowed());
    EXPECT_TRUE(view->concealedOutput().isEmpty());
    EXPECT_EQ(view->concealedOutputText(), "");
    fake->playOutput("more");
    EXPECT_TRUE(view->concealedOutput().isEmpty());

    view->endConcealmentRevealingOutput();
    EXPECT_FALSE(view->isConcealingOutput());
    EXPECT_FALSE(view->concealedOutputOverflowed());
    EXPECT_EQ(row(0), "");
    EXPECT_TRUE(view->isHoldingInput()) << "input is released on its own";
}

TEST_F(ObservableTerminalViewTest, echoOfDataAfterAnOperationStaysHiddenUntilTheLocalPrompt)
{
    const auto withoutDigits = [](const QByteArray& output) {
        QByteArray kept = output;
        kept.removeIf([](char c) { return c >= '0' && c <= '9'; });
        return kept;
    };
    std::optional<int> status;
    view->onLocalPrompt = [&](std::optional<int> s) { status = s; };

    // The local shell's prompt ends the wait: what came before it is shown filtered, the
    // prompt and what follows as it is.
    view->concealUntilLocalPrompt(withoutDigits);
    fake->playOutput("ab12");
    fake->playOutput("34cd\r\n" + local("QuilloraPrompt", "0") + "$ 5");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(view->isConcealingOutput());
    EXPECT_EQ(row(0), "abcd");
    EXPECT_EQ(row(1), "$ 5");

    // Without a prompt report, the output is shown after the wait.
    view->concealUntilLocalPrompt(withoutDigits);
    fake->playOutput("x9y");
    EXPECT_EQ(row(1), "$ 5");
    clock.advance(ObservableTerminalView::localPromptWait);
    EXPECT_FALSE(view->isConcealingOutput());
    EXPECT_EQ(row(1), "$ 5xy");

    // An operation that begins meanwhile ends the wait: its own end decides what is shown.
    view->concealUntilLocalPrompt(withoutDigits);
    view->beginHiddenOperation();
    fake->playOutput("7");
    clock.advance(ObservableTerminalView::localPromptWait);
    EXPECT_TRUE(view->isConcealingOutput());
    view->endConcealmentRevealingOutput();
    EXPECT_EQ(row(1), "$ 5xy7");
}

TEST_F(ObservableTerminalViewTest, endingAnOperationErasesItsLinesBackToTheAnchor)
{
    fake->playOutput("keep\r\n$ ");
    const auto anchor = view->currentCursorAnchor();
    ASSERT_TRUE(anchor.has_value());

    // Not concealing: nothing happens, even with an anchor.
    view->endConcealmentErasingOperation(anchor, 1);
    fake->playOutput("op line\r\nreply\r\n");
    view->beginHiddenOperation();
    view->endConcealmentErasingOperation(anchor, 1);
    EXPECT_EQ(row(0), "keep");
    EXPECT_EQ(row(1), "$");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(view->emulator().cursorPosition(), (ScreenPoint{1, 2}));
}

TEST_F(ObservableTerminalViewTest, cursorCleanupSequence)
{
    EXPECT_EQ(view->cursorCleanupSequence(std::nullopt, 1), "\r\x1b[J");
    EXPECT_EQ(view->cursorCleanupSequence(std::nullopt, 3), "\r\x1b[2A\x1b[J");

    fake->playOutput("$ ");
    const auto anchor = view->currentCursorAnchor();
    fake->playOutput("op\r\nout\r\nmore");
    EXPECT_EQ(view->cursorCleanupSequence(anchor, 1), "\r\x1b[2A\x1b[2C\x1b[J");

    // Once the anchor's line has scrolled out of reach, the row count decides.
    for (int i = 0; i < 30; ++i)
        fake->playOutput("line\r\n");
    EXPECT_EQ(view->cursorCleanupSequence(anchor, 2), "\r\x1b[1A\x1b[J");

    // A full-screen program's screen has no anchors.
    fake->playOutput("\x1b[?1049h");
    EXPECT_FALSE(view->currentCursorAnchor().has_value());
    EXPECT_EQ(view->cursorCleanupSequence(anchor, 1), "\r\x1b[J");
}

TEST_F(ObservableTerminalViewTest, promptLineSnapshotJoinsUpToFourWrappedRows)
{
    TerminalPromptLineSnapshot snapshot = view->promptLineSnapshot();
    EXPECT_EQ(snapshot, (TerminalPromptLineSnapshot{"", 0, false, ""}));

    fake->playOutput("previous  \r\n$ ls  ");
    snapshot = view->promptLineSnapshot();
    EXPECT_EQ(snapshot.text, "$ ls");
    EXPECT_EQ(snapshot.cursorColumn, 6);
    EXPECT_EQ(snapshot.previousLine, "previous");

    // A logical line over six rows: the cursor row and the four above it.
    fake->playOutput("\r\n" + QByteArray(40 * 5, 'w') + "end");
    snapshot = view->promptLineSnapshot();
    EXPECT_EQ(snapshot.text, QString(40 * 4, 'w') + "end");
    EXPECT_EQ(snapshot.cursorColumn, 3 + 4 * 40);
    EXPECT_EQ(snapshot.previousLine, QString(40, 'w'));
    EXPECT_FALSE(snapshot.isAlternateScreen);
}

TEST_F(ObservableTerminalViewTest, reportsEachChangeOfTheAlternateScreenOnce)
{
    QList<bool> changes;
    view->onTUIActiveChange = [&](bool active) { changes << active; };
    fake->playOutput("plain");
    fake->playOutput("\x1b[?1049hvim");
    fake->playOutput("more");
    fake->playOutput("\x1b[?1049l");
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST_F(ObservableTerminalViewTest, aReaderOfTheHistoryStaysOnTheSameLines)
{
    for (int i = 0; i < 40; ++i)
        fake->playOutput("line " + QByteArray::number(i) + "\r\n");
    int scrolls = 0;
    view->onViewportScrolled = [&] { ++scrolls; };
    view->scrollUp(10);
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(view->isScrolledBack());
    EXPECT_FALSE(view->currentCursorAnchor().has_value());
    EXPECT_EQ(view->promptLineSnapshot().text, "");
    const QString firstVisible = view->viewportLine(0)->text(TerminalLine::Trailing::Trim);

    fake->playOutput("new 1\r\nnew 2\r\n");
    EXPECT_EQ(view->viewportLine(0)->text(TerminalLine::Trailing::Trim), firstVisible);
}

TEST_F(ObservableTerminalViewTest, wheelGoesToAProgramThatAsksForMouseReports)
{
    fake->playOutput("\x1b[?1000h");
    fake->clearWrites();
    wheel(QPoint(0, 7 * 120));
    EXPECT_EQ(fake->written().count("\x1b[M`"), 10) << fake->written().toStdString();

    fake->clearWrites();
    wheel(QPoint(0, -120));
    EXPECT_EQ(fake->written().count("\x1b[Ma"), 1);

    // With Alt the engine decides (one report per step).
    fake->clearWrites();
    wheel(QPoint(0, 7 * 120), {}, Qt::AltModifier);
    EXPECT_EQ(fake->written().count("\x1b[M"), 7);
}

TEST_F(ObservableTerminalViewTest, wheelOnTheAlternateScreenWithoutMouseReportsSendsCursorKeys)
{
    for (int i = 0; i < 40; ++i)
        fake->playOutput("line\r\n");
    fake->playOutput("\x1b[?1049h");
    fake->clearWrites();
    wheel(QPoint(0, -120));
    EXPECT_EQ(fake->written(), QByteArray("\x1b[B\x1b[B\x1b[B"));
    EXPECT_EQ(view->scrollOffset(), 0);

    // In the application cursor-key mode that pagers switch on, the keys follow it.
    fake->playOutput("\x1b[?1h");
    fake->clearWrites();
    wheel(QPoint(0, 120));
    EXPECT_EQ(fake->written(), QByteArray("\x1bOA\x1bOA\x1bOA"));

    // A program that asks for mouse reports gets those instead.
    fake->playOutput("\x1b[?1000h");
    fake->clearWrites();
    wheel(QPoint(0, 120));
    EXPECT_EQ(fake->written(), QByteArray("\x1b[M`!!"));

    // Back on the normal screen the wheel moves the history again.
    fake->playOutput("\x1b[?1000l\x1b[?1049l");
    fake->clearWrites();
    wheel(QPoint(0, 120));
    EXPECT_TRUE(fake->writes().isEmpty());
    EXPECT_EQ(view->scrollOffset(), 3);
}

TEST_F(ObservableTerminalViewTest, wheelScrollsTheHistoryByRowsCarryingFractions)
{
    for (int i = 0; i < 40; ++i)
        fake->playOutput("line\r\n");
    fake->clearWrites();

    wheel(QPoint(0, 120));
    EXPECT_EQ(view->scrollOffset(), 3);
    EXPECT_TRUE(fake->writes().isEmpty());

    const double cell = double(view->height()) / view->rows();
    const QPoint slow(0, static_cast<int>(std::lround(cell * 0.4)));
    wheel({}, slow, Qt::NoModifier, Qt::ScrollBegin);
    wheel({}, slow, Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->scrollOffset(), 3);
    wheel({}, slow, Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->scrollOffset(), 4);

    // A new gesture starts from nothing.
    wheel({}, slow, Qt::NoModifier, Qt::ScrollBegin);
    wheel({}, slow, Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->scrollOffset(), 4);
    // Also when the gesture's first event carries no motion, as touchpads under X11 and
    // Wayland send it.
    wheel({}, {}, Qt::NoModifier, Qt::ScrollBegin);
    wheel({}, slow, Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->scrollOffset(), 4);

    wheel(QPoint(0, -2 * 120));
    EXPECT_EQ(view->scrollOffset(), 0);
}

TEST_F(ObservableTerminalViewTest, reportsEachWindowItIsPlacedIn)
{
    EXPECT_EQ(view->attachedWindow(), view.get()) << "shown on its own, it is its own window";
    int attachments = 0;
    view->onWindowAttachment = [&] { ++attachments; };
    QWidget first;
    view->setParent(&first);
    view->show();
    EXPECT_EQ(attachments, 0) << "a window never shown is no window yet";
    first.show();
    EXPECT_EQ(attachments, 1);
    EXPECT_EQ(view->attachedWindow(), &first);

    QWidget second;
    second.show();
    view->setParent(&second);
    view->show();
    EXPECT_EQ(attachments, 2);
    EXPECT_EQ(view->attachedWindow(), &second);

    view->setParent(nullptr);
    EXPECT_EQ(view->attachedWindow(), nullptr);
}

TEST_F(ObservableTerminalViewTest, outlivesTheHostsItIsShownIn)
{
    auto host = std::make_unique<QWidget>();
    auto* inner = new QWidget(host.get());
    view->setParent(inner);
    view->show();
    host->show();
    ASSERT_EQ(view->attachedWindow(), host.get());

    host.reset();
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_EQ(view->attachedWindow(), nullptr);
    fake->playOutput("still here");
    EXPECT_EQ(row(0), "still here");
}

TEST_F(ObservableTerminalViewTest, closingTheWindowLetsTheGpuRendererGo)
{
    QString reason;
    if (!TerminalGpuSurface::canRun(&reason)) {
        if (qEnvironmentVariableIsSet("QUILLORA_REQUIRE_OPENGL"))
            FAIL() << "no OpenGL: " << reason.toStdString();
        GTEST_SKIP() << "no OpenGL here: " << reason.toStdString();
    }
    int discarded = 0;
    view->onMetalRendererDiscarded = [&] { ++discarded; };
    QWidget host;
    view->setParent(&host);
    view->show();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // Gone as soon as the CPU draws: the window's close has nothing to let go or report.
    ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Gpu));
    ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Cpu));
    EXPECT_EQ(view->findChild<TerminalGpuSurface*>(), nullptr);
    host.close();
    EXPECT_EQ(discarded, 0);

    // Drawing when the window closes: let go and reported.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Gpu));
    host.close();
    EXPECT_EQ(view->findChild<TerminalGpuSurface*>(), nullptr);
    EXPECT_FALSE(view->isGpuRendererInUse());
    EXPECT_EQ(discarded, 1);
    view->setParent(nullptr);
}

} // namespace
