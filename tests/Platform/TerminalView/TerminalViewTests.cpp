#include "Platform/TerminalView/TerminalView.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// A view that records what it would send and the hooks it calls.
class RecordingView : public TerminalView {
public:
    explicit RecordingView(Clock& clock) : TerminalView(clock) {}

    struct Sent {
        QByteArray bytes;
        TerminalInputOrigin origin;
    };
    QList<Sent> sent;
    QList<double> scrolls;
    QList<QPair<int, int>> sizes;
    QStringList titles;
    QStringList directories;

    QByteArray userBytes() const
    {
        QByteArray bytes;
        for (const Sent& s : sent)
            if (s.origin == TerminalInputOrigin::User)
                bytes += s.bytes;
        return bytes;
    }

protected:
    void send(const QByteArray& bytes, TerminalInputOrigin origin) override { sent.append({bytes, origin}); }
    void scrolled(double position) override { scrolls << position; }
    void sizeChanged(int columns, int rows) override { sizes << qMakePair(columns, rows); }
    void titleChanged(const QString& title) override { titles << title; }
    void currentDirectoryChanged(const QString& location) override { directories << location; }
    void bell() override {}
};

class TerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<RecordingView>(clock);
        QFont font(QStringLiteral("Monospace"));
        font.setPixelSize(12);
        view->setTerminalFont(font);
        const QSizeF cell = view->cellSize();
        view->resize(static_cast<int>(std::ceil(cell.width() * 40)) + 1, static_cast<int>(cell.height() * 10) + 1);
        view->show();
        // QUILLORA_TEST_RENDERER=gpu runs these tests on the GPU renderer (on an X server).
        if (qEnvironmentVariable("QUILLORA_TEST_RENDERER") == QLatin1String("gpu")) {
            QString error;
            ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Gpu, &error)) << error.toStdString();
        }
        ASSERT_EQ(view->columns(), 40);
        ASSERT_EQ(view->rows(), 10);
        view->sizes.clear();
    }

    QPoint centreOf(int viewportRow, int column) const
    {
        return view->cellRect({viewportRow, column}).center().toPoint();
    }

    // A pointer move without buttons, delivered at once (QTest moves the real pointer on an X
    // server, whose event comes later).
    void moveMouse(QPoint position)
    {
        QMouseEvent event(QEvent::MouseMove, position, view->mapToGlobal(position), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }

    QByteArray press(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
    {
        view->sent.clear();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &event);
        return view->userBytes();
    }

    ManualClock clock;
    std::unique_ptr<RecordingView> view;
};

} // namespace

TEST_F(TerminalViewTest, KeysBecomeXtermBytesAndApplicationChordsPassOn)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {Qt::Key_X, Qt::AltModifier, "x", "\x1bx"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "\x1b"},
        {Qt::Key_I, Qt::ControlModifier, "\t", "\t"},
        {Qt::Key_Space, Qt::ShiftModifier, " ", " "},
        {Qt::Key_Space, Qt::ControlModifier, "", QByteArray(1, '\0')},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
        {Qt::Key_Left, Qt::ControlModifier, "", "\x1b[1;5D"},
        {Qt::Key_F2, Qt::NoModifier, "", "\x1bOQ"},
        {Qt::Key_Backspace, Qt::NoModifier, "\x7f", "\x7f"},
        {Qt::Key_Adiaeresis, Qt::NoModifier, QStringLiteral("ä"), "\xc3\xa4"},
        // The application's chords produce nothing here.
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", ""},
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "", ""},
        {Qt::Key_3, Qt::AltModifier, "3", ""},
        {Qt::Key_PageDown, Qt::ControlModifier, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.key, c.modifiers, c.text), c.bytes) << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();

    view->feed(QByteArray("\x1b[?1h"));
    EXPECT_EQ(press(Qt::Key_Up, Qt::NoModifier), QByteArray("\x1bOA")) << "application cursor keys";

    // Shell keys win over application shortcuts; the application's chords do not.
    QKeyEvent shellKey(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(view.get(), &shellKey);
    EXPECT_TRUE(shellKey.isAccepted());
    QKeyEvent appChord(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    appChord.ignore();
    QApplication::sendEvent(view.get(), &appChord);
    EXPECT_FALSE(appChord.isAccepted());
}

// Qt marks the numeric keypad's keys with the keypad modifier: a program that asks for the kitty
// protocol tells them from the main keyboard's, the others get the same bytes for both.
TEST_F(TerminalViewTest, KeypadKeysAreToldApartUnderTheKittyProtocol)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray legacy;
        QByteArray kitty; // with flag 1
    };
    const Case cases[] = {
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r", "\x1b[57414u"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "\r", "\r"},
        {Qt::Key_Home, Qt::KeypadModifier, "", "\x1b[H", "\x1b[57423u"},
        {Qt::Key_Home, Qt::NoModifier, "", "\x1b[H", "\x1b[H"},
        {Qt::Key_Clear, Qt::KeypadModifier, "", "\x1b[E", "\x1b[E"},
        {Qt::Key_1, Qt::KeypadModifier, "1", "1", "1"},
        {Qt::Key_1, Qt::KeypadModifier | Qt::ControlModifier, "1", "1", "\x1b[57400;5u"},
        {Qt::Key_Plus, Qt::KeypadModifier | Qt::AltModifier, "+", "\x1b+", "\x1b[57413;3u"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.key, c.modifiers, c.text), c.legacy) << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
    view->feed(QByteArray("\x1b[>1u"));
    for (const Case& c : cases)
        EXPECT_EQ(press(c.key, c.modifiers, c.text), c.kitty) << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
}

// With alternate keys asked for, a key of another layout also names the key of the standard US
// layout at its place (found by its scan code).
TEST_F(TerminalViewTest, AlternateKeysNameTheBaseLayoutKey)
{
    view->feed(QByteArray("\x1b[>13u")); // 1 | 4 | 8
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 38, "a", "\x1b[97u"},                                       // US layout: nothing more
        {0x0444, Qt::NoModifier, 38, QStringLiteral("\u0444"), "\x1b[1092::97u"},                // Russian ф on the A key
        {0x0424, Qt::ShiftModifier, 38, QStringLiteral("\u0424"), "\x1b[1092:1060:97;2u"},       // Ф: shifted and base
        {Qt::Key_Z, Qt::NoModifier, 29, "z", "\x1b[122::121u"},                                  // German z on the Y key
        {0x00F6, Qt::NoModifier, 47, QStringLiteral("\u00f6"), "\x1b[246::59u"},                 // ö on the ; key
        {0x0444, Qt::NoModifier, 0, QStringLiteral("\u0444"), "\x1b[1092u"},                     // no scan code known
    };
    for (const Case& c : cases) {
        view->sent.clear();
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0, c.text);
        QApplication::sendEvent(view.get(), &event);
        EXPECT_EQ(view->userBytes(), c.bytes) << c.text.toStdString() << " on scan code " << c.scanCode;
    }
}

// Presses, repeats and releases as real key events give them (a physical key by its scan code,
// the side of a modifier by its X keysym), with the kitty keyboard protocol's flags 1, 2, 8 and
// 16 on.
TEST_F(TerminalViewTest, KeyReleasesRepeatsAndModifierKeysReachAProgramThatAsks)
{
    const auto send = [this](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode, quint32 keysym,
                             const QString& text, bool autoRepeat = false) {
        view->sent.clear();
        QKeyEvent event(type, key, modifiers, scanCode, keysym, 0, text, autoRepeat);
        QApplication::sendEvent(view.get(), &event);
        return view->userBytes();
    };
    constexpr auto down = QEvent::KeyPress;
    constexpr auto up = QEvent::KeyRelease;

    // Without flags a release says nothing and a lone modifier sends nothing.
    EXPECT_EQ(send(down, Qt::Key_A, Qt::NoModifier, 38, 'a', "a"), QByteArray("a"));
    EXPECT_EQ(send(up, Qt::Key_A, Qt::NoModifier, 38, 'a', "a"), QByteArray());
    EXPECT_EQ(send(down, Qt::Key_Shift, Qt::NoModifier, 50, 0xffe1, ""), QByteArray());
    EXPECT_EQ(send(up, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe1, ""), QByteArray());

    view->feed(QByteArray("\x1b[>27u"));
    struct Step {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        quint32 keysym;
        QString text;
        bool autoRepeat;
        QByteArray bytes;
    };
    const Step steps[] = {
        {down, Qt::Key_A, Qt::NoModifier, 38, 'a', "a", false, "\x1b[97;;97u"},
        {up, Qt::Key_A, Qt::NoModifier, 38, 'a', "a", true, ""}, // X's repeat: a release and a press
        {down, Qt::Key_A, Qt::NoModifier, 38, 'a', "a", true, "\x1b[97;1:2;97u"},
        {up, Qt::Key_A, Qt::NoModifier, 38, 'a', "a", false, "\x1b[97;1:3u"},
        {up, Qt::Key_B, Qt::NoModifier, 56, 'b', "b", false, ""}, // never pressed here
        {down, Qt::Key_Shift, Qt::NoModifier, 62, 0xffe2, "", false, "\x1b[57447;2u"},
        {down, Qt::Key_A, Qt::ShiftModifier, 38, 'A', "A", false, "\x1b[97;2;65u"},
        {down, Qt::Key_Exclam, Qt::ShiftModifier, 10, '!', "!", false, "\x1b[33;;33u"},
        {up, Qt::Key_Shift, Qt::ShiftModifier, 62, 0xffe2, "", false, "\x1b[57447;1:3u"},
        // The release of the key pressed as "!" names the same key, whatever Qt calls it now.
        {up, Qt::Key_1, Qt::NoModifier, 10, '1', "1", false, "\x1b[33;1:3u"},
        {up, Qt::Key_A, Qt::NoModifier, 38, 'a', "a", false, "\x1b[97;1:3u"},
        {down, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r", false, "\x1b[13u"},
        {up, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r", false, "\x1b[13;1:3u"},
        {down, Qt::Key_Up, Qt::ControlModifier, 111, 0xff52, "", false, "\x1b[1;5A"},
        {up, Qt::Key_Up, Qt::ControlModifier, 111, 0xff52, "", false, "\x1b[1;5:3A"},
        // An application chord and its release stay with the application.
        {down, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, 28, 'T', "\x14", false, ""},
        {up, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, 28, 'T', "\x14", false, ""},
    };
    for (const Step& step : steps)
        EXPECT_EQ(send(step.type, step.key, step.modifiers, step.scanCode, step.keysym, step.text, step.autoRepeat), step.bytes)
            << (step.type == down ? "press " : "release ") << QKeySequence(step.key).toString().toStdString()
            << (step.autoRepeat ? " (repeat)" : "");

    // A key held while the terminal loses the keyboard is not released here.
    send(down, Qt::Key_C, Qt::NoModifier, 54, 'c', "c");
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(view.get(), &focusOut);
    EXPECT_EQ(send(up, Qt::Key_C, Qt::NoModifier, 54, 'c', "c"), QByteArray());

    // Flags 1 and 2 only: Enter keeps its byte and reports no release; modifier keys say nothing.
    view->feed(QByteArray("\x1b[=3u"));
    EXPECT_EQ(send(down, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r"), QByteArray("\r"));
    EXPECT_EQ(send(up, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r"), QByteArray());
    EXPECT_EQ(send(down, Qt::Key_Control, Qt::NoModifier, 37, 0xffe3, ""), QByteArray());
    EXPECT_EQ(send(down, Qt::Key_A, Qt::NoModifier, 38, 'a', "a"), QByteArray("a"));
    EXPECT_EQ(send(up, Qt::Key_A, Qt::NoModifier, 38, 'a', "a"), QByteArray("\x1b[97;1:3u"));
}

TEST_F(TerminalViewTest, EmulatorRepliesPassTheSendHookMarkedAsSuch)
{
    view->receive("\x1b[6n\x1b]11;?\x07");
    ASSERT_EQ(view->sent.size(), 2);
    EXPECT_EQ(view->sent[0].bytes, QByteArray("\x1b[1;1R"));
    EXPECT_EQ(view->sent[0].origin, TerminalInputOrigin::EmulatorReply);
    EXPECT_EQ(view->sent[1].origin, TerminalInputOrigin::EmulatorReply);
    EXPECT_TRUE(view->userBytes().isEmpty());

    view->sendUserInput("ls\r");
    EXPECT_EQ(view->sent.last().origin, TerminalInputOrigin::User);
}

TEST_F(TerminalViewTest, HooksReportTitleDirectoryAndSize)
{
    view->receive("\x1b]2;build\x07\x1b]7;file://host/tmp\x07");
    EXPECT_EQ(view->titles, QStringList{"build"});
    EXPECT_EQ(view->directories, QStringList{"file://host/tmp"});

    const QSizeF cell = view->cellSize();
    view->resize(static_cast<int>(std::ceil(cell.width() * 30)) + 1, static_cast<int>(cell.height() * 6) + 1);
    ASSERT_EQ(view->sizes.size(), 1);
    EXPECT_EQ(view->sizes.first(), qMakePair(30, 6));
    EXPECT_EQ(view->emulator().columns(), 30);
}

TEST_F(TerminalViewTest, MouseSelectionCopiesTheDraggedText)
{
    view->feed(QByteArray("first line here\r\nsecond /usr/local/bin end"));
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(0, 6));
    QTest::mouseMove(view.get(), centreOf(1, 5));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(1, 5));
    EXPECT_EQ(view->selectedText(), QStringLiteral("line here\nsecond"));

    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line here\nsecond"));

    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(0, 0));
    EXPECT_FALSE(view->hasSelection()) << "a click without a drag clears the selection";

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(1, 10));
    EXPECT_EQ(view->selectedText(), QStringLiteral("/usr/local/bin"));
    EXPECT_TRUE(view->userBytes().isEmpty()) << "no mouse reports without a mouse mode";
}

// Ctrl+L at a shell prompt clears the screen and draws the prompt again where the selected
// text was: Copy must not take the prompt then.
TEST_F(TerminalViewTest, ASelectionEndsWhenItsTextIsCleared)
{
    view->feed(QByteArray("$ echo selected words\r\nselected words\r\n$ "));
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(1, 2));
    ASSERT_EQ(view->selectedText(), QStringLiteral("selected"));
    view->feed(QByteArray("\r\nmore output\r\n$ "));
    EXPECT_EQ(view->selectedText(), QStringLiteral("selected")) << "output below it leaves it alone";

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->feed(QByteArray("\x1b[H\x1b[2J$ typed command"));
    EXPECT_FALSE(view->hasSelection());
    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(TerminalViewTest, MouseReportsOnlyWhenAskedAndAllowed)
{
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 3));
    EXPECT_TRUE(view->userBytes().isEmpty());

    view->feed(QByteArray("\x1b[?1000h\x1b[?1006h"));
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 3));
    EXPECT_EQ(view->userBytes(), QByteArray("\x1b[<0;4;3M\x1b[<0;4;3m"));

    view->sent.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, centreOf(2, 3));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ShiftModifier, centreOf(2, 3));
    EXPECT_TRUE(view->userBytes().isEmpty()) << "Shift selects instead of reporting";

    view->setAllowMouseReporting(false);
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 3));
    EXPECT_TRUE(view->userBytes().isEmpty());
    EXPECT_FALSE(view->sendMouseButton(4, true, {0, 0}));
    view->setAllowMouseReporting(true);
    EXPECT_TRUE(view->sendMouseButton(4, true, {0, 0}));
    EXPECT_EQ(view->sent.last().bytes, QByteArray("\x1b[<64;1;1M"));
}

TEST_F(TerminalViewTest, SgrPixelMouseReportsPixelsOfTheTextArea)
{
    view->feed(QByteArray("\x1b[?1003h\x1b[?1016h"));
    const QPoint inside(37, 45);
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(view->userBytes(), QByteArray("\x1b[<0;38;46M\x1b[<0;38;46m"));

    view->sent.clear();
    moveMouse(QPoint(40, 45));
    EXPECT_EQ(view->userBytes(), QByteArray("\x1b[<35;41;46M"));

    // Past the last column (the view is a pixel wider than its cells): the text area's edge.
    const QSizeF cell = view->cellSize();
    const int right = static_cast<int>(std::floor(cell.width() * 40 - 1));
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::RightButton, Qt::ControlModifier, QPoint(view->width() - 1, 3));
    EXPECT_EQ(view->userBytes(), "\x1b[<18;" + QByteArray::number(right + 1) + ";4M\x1b[<18;" + QByteArray::number(right + 1) + ";4m");

    // 1006 after 1016: cells again.
    view->feed(QByteArray("\x1b[?1006h"));
    view->sent.clear();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 3));
    EXPECT_EQ(view->userBytes(), QByteArray("\x1b[<0;4;3M\x1b[<0;4;3m"));
}

TEST_F(TerminalViewTest, ProgramsSetTheClipboardOnlyWhenAllowed)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    const QByteArray write = "\x1b]52;c;" + QByteArray("from the program").toBase64() + "\x07";
    view->feed(write);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    view->emulator().setClipboardWriteAllowed(true);
    view->feed(write);
    EXPECT_EQ(clipboard->text(), QStringLiteral("from the program"));
    view->feed("\x1b]52;p;" + QByteArray("primary too").toBase64() + "\x07");
    EXPECT_EQ(clipboard->text(), QStringLiteral("primary too"));
    if (clipboard->supportsSelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("primary too"));
    }
    EXPECT_TRUE(view->userBytes().isEmpty()) << "nothing is read back";
}

TEST_F(TerminalViewTest, FindMovesThroughHistoryAndScreenAndScrollsToTheMatch)
{
    for (int i = 0; i < 60; ++i)
        view->feed(QByteArray(i == 5 ? "a Needle here" : i == 40 ? "needle again" : "hay") + "\r\n");
    view->feed(QByteArray("last needle"));
    ASSERT_GT(view->emulator().activeBuffer().historySize(), 40);

    EXPECT_TRUE(view->findNext("needle"));
    EXPECT_EQ(view->selectedText(), QStringLiteral("Needle"));
    EXPECT_LT(view->scrollPosition(), 0.5) << "scrolled back to the first match";
    const int first = view->bufferLineAt(0);
    EXPECT_LE(first, 5);
    EXPECT_GT(first + view->rows(), 5);

    EXPECT_TRUE(view->findNext("needle"));
    EXPECT_TRUE(view->findNext("needle"));
    EXPECT_EQ(view->selectedText(), QStringLiteral("needle"));
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 1.0) << "the last match is on the live screen";
    EXPECT_TRUE(view->findNext("needle"));
    EXPECT_EQ(view->selectedText(), QStringLiteral("Needle")) << "wraps around to the top";
    EXPECT_TRUE(view->findPrevious("needle"));
    EXPECT_TRUE(view->findPrevious("needle"));
    EXPECT_EQ(view->selectedText(), QStringLiteral("needle"));

    EXPECT_TRUE(view->findNext("Needle", true));
    EXPECT_TRUE(view->findNext("Needle", true));
    EXPECT_EQ(view->selectedText(), QStringLiteral("Needle")) << "case-sensitive: only one match";
    EXPECT_FALSE(view->findNext("haystack"));
    EXPECT_FALSE(view->hasSelection());

    view->findNext("needle");
    view->clearSearch();
    EXPECT_FALSE(view->hasSelection());
}

TEST_F(TerminalViewTest, ScrollingBackKeepsTheTextInViewWhileOutputContinues)
{
    for (int i = 0; i < 50; ++i)
        view->feed("line " + QByteArray::number(i) + "\r\n");
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 1.0);

    view->scrollUp(5);
    ASSERT_EQ(view->scrolls.size(), 1);
    EXPECT_LT(view->scrolls.first(), 1.0);
    const QString topText = view->viewportLine(0)->text(TerminalLine::Trailing::Trim);
    view->feed(QByteArray("more\r\nand more\r\n"));
    EXPECT_EQ(view->viewportLine(0)->text(TerminalLine::Trailing::Trim), topText);

    view->scrollTo(0.0);
    EXPECT_EQ(view->bufferLineAt(0), 0);
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 0.0);
    view->scrollDown(3);
    EXPECT_EQ(view->bufferLineAt(0), 3);

    press(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_DOUBLE_EQ(view->scrollPosition(), 1.0) << "typing returns to the live screen";
    EXPECT_DOUBLE_EQ(view->scrolls.last(), 1.0);

    view->setScrollbackLimit(3);
    EXPECT_EQ(view->emulator().activeBuffer().historySize(), 3);
}

// Output marks damage; frames are drawn by the frame timer, at most at the frame rate, however
// many reads arrive.
TEST_F(TerminalViewTest, RepaintsAreCoalescedIntoFrames)
{
    view->setMaximumFrameRate(30);
    clock.advance(std::chrono::milliseconds(1000));
    const int before = view->frameCount();

    for (int i = 0; i < 100; ++i)
        view->feed(QByteArray("x"));
    EXPECT_EQ(view->frameCount(), before) << "no frame is drawn per read";
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(view->frameCount(), before + 1);

    for (int i = 0; i < 100; ++i)
        view->feed(QByteArray("y"));
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(view->frameCount(), before + 1) << "the next frame waits for its slot";
    clock.advance(std::chrono::milliseconds(14));
    EXPECT_EQ(view->frameCount(), before + 2);

    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(view->frameCount(), before + 2) << "no output, no frame";
}

// What is on the window after a sequence of frames, each drawing only what changed.
TEST_F(TerminalViewTest, TheCaretLeavesNoTraceAfterAWholeScreenFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "reads the offscreen window's pixels";
    view->setBackgroundColor(QColor(10, 20, 30));
    view->setCaretColor(QColor(0, 200, 0));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    const auto frame = [&](const char* bytes) {
        view->feed(QByteArray(bytes));
        clock.advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
        return view->screen()->grabWindow(view->winId()).toImage();
    };
    frame("a\r\nb\r\nc");
    frame("\x1b[10;1H\n\n\x1b[5;1H"); // scrolled: the whole screen is drawn, the caret on row 5
    const QImage image = frame("\x1b[6;1H");
    EXPECT_EQ(image.pixelColor(centreOf(5, 0)), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(centreOf(4, 0)), QColor(10, 20, 30)) << "the caret's old place is drawn again";
}

// A kitty image's z puts it over the text, between the cells' backgrounds and their text, or
// under the backgrounds.
TEST_F(TerminalViewTest, ImagesAreDrawnInTheirLayerAmongBackgroundsAndText)
{
    struct Case {
        const char* z;
        bool greenBackground;
        bool imageShows;
        bool textShows;
    };
    const Case cases[] = {
        {"0", false, true, false},
        {"-1", false, true, true},
        {"-1", true, true, true},
        {"-1073741825", true, false, true},
        {"-1073741825", false, true, true},
    };
    view->setBackgroundColor(QColor(0, 0, 0));
    for (const Case& c : cases) {
        view->feed(QByteArray("\x1b" "c"));
        // A red pixel stretched over the first cell, then a white "W" in that cell.
        view->feed("\x1b_Ga=T,f=24,s=1,v=1,c=1,r=1,C=1,z=" + QByteArray(c.z) + ";/wAA\x1b\\");
        view->feed(QByteArray(c.greenBackground ? "\x1b[42;97mW" : "\x1b[97mW"));
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Inside the cell, clear of the pixels its rounded edges share with its neighbours.
        const QRect cell = view->cellRect({0, 0}).toAlignedRect().adjusted(1, 1, -1, -1).intersected(image.rect());
        int red = 0, white = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
                white += pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200;
            }
        }
        EXPECT_EQ(red > 0, c.imageShows) << "z " << c.z << (c.greenBackground ? " on green" : "");
        EXPECT_EQ(white > 0, c.textShows) << "z " << c.z << (c.greenBackground ? " on green" : "");
    }
}

// A flood of output is shown at a steadier pace than the frame rate; ordinary output is not.
TEST_F(TerminalViewTest, AFloodOfOutputIsShownAtASteadierPace)
{
    view->setMaximumFrameRate(60);
    clock.advance(std::chrono::milliseconds(1000));
    const QByteArray screenful(1024, 'x');
    const auto feed = [&](int kibibytes) {
        for (int i = 0; i < kibibytes; ++i)
            view->feed(screenful);
    };
    feed(1);
    clock.advance(std::chrono::milliseconds(0));
    const int before = view->frameCount();
    feed(1);
    clock.advance(std::chrono::milliseconds(17));
    EXPECT_EQ(view->frameCount(), before + 1) << "a little output: the next frame slot";

    feed(300);
    clock.advance(std::chrono::milliseconds(17));
    EXPECT_EQ(view->frameCount(), before + 1) << "a flood waits longer";
    clock.advance(std::chrono::milliseconds(16));
    EXPECT_EQ(view->frameCount(), before + 2);
}

TEST_F(TerminalViewTest, SynchronizedUpdatesAreShownWhole)
{
    view->setMaximumFrameRate(60);
    clock.advance(std::chrono::milliseconds(1000));
    const int before = view->frameCount();

    view->feed(QByteArray("\x1b[?2026hhalf a frame"));
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(view->frameCount(), before) << "held while the program draws";
    view->feed(QByteArray(" and the rest\x1b[?2026l"));
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(view->frameCount(), before + 1) << "shown as soon as it is complete";

    // A program that never ends its update cannot freeze the screen.
    view->feed(QByteArray("\x1b[?2026hstuck"));
    clock.advance(std::chrono::milliseconds(TerminalView::synchronizedOutputLimit - 1));
    EXPECT_EQ(view->frameCount(), before + 1);
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(view->frameCount(), before + 2);
}

TEST_F(TerminalViewTest, PasteIsBracketedWhenTheProgramAsks)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("echo 1\necho 2"));
    view->paste();
    EXPECT_EQ(view->userBytes(), QByteArray("echo 1\recho 2"));
    view->sent.clear();
    view->feed(QByteArray("\x1b[?2004h"));
    view->paste();
    EXPECT_EQ(view->userBytes(), QByteArray("\x1b[200~echo 1\recho 2\x1b[201~"));
}

TEST_F(TerminalViewTest, GpuRendererIsUsedWhereOpenGlWorksAndRefusedWithAReasonElsewhere)
{
    QString reason;
    const bool available = TerminalGpuSurface::canRun(&reason);
    QString error;
    EXPECT_EQ(view->setRendererMode(TerminalRenderer::Gpu, &error), available);
    EXPECT_EQ(view->isGpuRendererInUse(), available);
    EXPECT_EQ(view->rendererMode(), available ? TerminalRenderer::Gpu : TerminalRenderer::Cpu);
    EXPECT_EQ(error.isEmpty(), available);
    EXPECT_EQ(error, reason);
    EXPECT_TRUE(view->setRendererMode(TerminalRenderer::Cpu));
    EXPECT_EQ(view->rendererMode(), TerminalRenderer::Cpu);
    EXPECT_FALSE(view->isGpuRendererInUse());
}

TEST_F(TerminalViewTest, DrawsCellColoursBackgroundAndCaret)
{
    view->setBackgroundColor(QColor(10, 20, 30));
    view->setCaretColor(QColor(0, 200, 0));
    view->feed(QByteArray("\x1b[48;2;200;0;0m   \x1b[m\x1b[2;1H"));
    const QImage image = view->grab().toImage();

    const auto pixel = [&](int row, int column) { return image.pixelColor(centreOf(row, column)); };
    EXPECT_EQ(pixel(0, 1), QColor(200, 0, 0));
    EXPECT_EQ(pixel(0, 10), QColor(10, 20, 30));
    EXPECT_EQ(view->mapColor(TerminalColor::palette(1), TerminalPalette::Role::Foreground), QColor(0xCD, 0, 0));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    const QImage focused = view->grab().toImage();
    EXPECT_EQ(focused.pixelColor(centreOf(1, 0)), QColor(0, 200, 0)) << "block caret";
}

// A link shows where it really leads when the mouse rests on it. Ctrl+click opens a web page at
// once; a link to anything else, or whose text names another address, opens only once the user
// has seen its address and agreed.
TEST_F(TerminalViewTest, LinksShowTheirAddressAndAskBeforeOpeningAnythingButAWebPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("opened"));
    QFile opener(folder.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\n").arg(log).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8() + ':' + path);
    const auto opened = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    view->receive("\x1b]8;;file:///home/me/burn\x1b\\https://example.org/docs\x1b]8;;\x1b\\ or "
                  "\x1b]8;;https://example.org/a\x1b\\the web\x1b]8;;\x1b\\");
    const QPoint disguised = centreOf(0, 3);
    const QPoint web = centreOf(0, 30);

    QHelpEvent hover(QEvent::ToolTip, disguised, view->mapToGlobal(disguised));
    QApplication::sendEvent(view.get(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral(">file:///home/me/burn<"))) << QToolTip::text().toStdString();
    // Leaving the link's cells takes it away; resting elsewhere shows none.
    const QPoint elsewhere = centreOf(0, 26);
    QMouseEvent leave(QEvent::MouseMove, elsewhere, view->mapToGlobal(elsewhere), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000));
    QHelpEvent offTheLink(QEvent::ToolTip, elsewhere, view->mapToGlobal(elsewhere));
    QApplication::sendEvent(view.get(), &offTheLink);
    EXPECT_FALSE(QToolTip::isVisible());

    const auto question = [&] { return view->findChild<QMessageBox*>(QStringLiteral("terminal-link-confirmation")); };
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, disguised);
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(question()->text().contains(QStringLiteral("reads \u201Chttps://example.org/docs\u201D")));
    EXPECT_TRUE(question()->text().contains(QStringLiteral("\n\nfile:///home/me/burn\n\n")));
    question()->findChild<QPushButton*>(QStringLiteral("terminal-link-cancel-button"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() == nullptr; }, 60000));

    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, disguised);
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(opened().isEmpty()) << "nothing opens before the answer";
    question()->findChild<QPushButton*>(QStringLiteral("terminal-link-open-button"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened() == "file:///home/me/burn|"; }, 60000)) << opened().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() == nullptr; }, 60000));

    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, web);
    EXPECT_EQ(question(), nullptr) << "a web page opens without a question";
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened() == "file:///home/me/burn|https://example.org/a|"; }, 60000))
        << opened().toStdString();
    qputenv("PATH", path);
}
