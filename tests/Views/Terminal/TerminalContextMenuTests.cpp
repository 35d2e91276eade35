#include "Platform/TerminalView/TerminalView.h"
#include "Views/Terminal/TerminalContextMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>

namespace {

// A terminal without a process: it records what it would send and the menus it was asked for.
class RecordingTerminal final : public TerminalView {
public:
    RecordingTerminal()
    {
        resize(400, 200);
        QFont font(QStringLiteral("Monospace"));
        font.setPixelSize(12);
        setTerminalFont(font);
    }
    QByteArray sent;
    int menuRequests = 0;

protected:
    void writeToProcess(const QByteArray& bytes) override { sent += bytes; }
    void contextMenuRequested(const QPoint&) override { ++menuRequests; }
};

TEST(TerminalContextMenu, ItemsActOnTheTerminal)
{
    RecordingTerminal terminal;
    for (int i = 0; i < 40; ++i)
        terminal.feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    ASSERT_TRUE(terminal.canScroll());
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    int finds = 0;

    TerminalContextMenu menu(terminal, [&] { ++finds; });
    const QStringList titles = [&] {
        QStringList result;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                result.append(action->text());
        return result;
    }();
    EXPECT_EQ(titles, (QStringList{"Copy", "Paste", "Select All", "Find\u2026", "Clear Scrollback"}));
    EXPECT_FALSE(menu.copyAction()->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(menu.pasteAction()->isEnabled());
    EXPECT_EQ(menu.pasteAction()->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)));

    menu.selectAllAction()->trigger();
    EXPECT_TRUE(terminal.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    TerminalContextMenu withSelection(terminal);
    ASSERT_TRUE(withSelection.copyAction()->isEnabled());
    withSelection.copyAction()->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("line 39")));

    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    menu.pasteAction()->trigger();
    EXPECT_EQ(terminal.sent, QByteArray("pasted"));

    menu.findAction()->trigger();
    EXPECT_EQ(finds, 1);

    terminal.scrollUp(5);
    menu.clearScrollbackAction()->trigger();
    EXPECT_FALSE(terminal.canScroll());
    EXPECT_EQ(terminal.scrollOffset(), 0);
    EXPECT_FALSE(TerminalContextMenu(terminal).clearScrollbackAction()->isEnabled());
}

TEST(TerminalContextMenu, AProgramThatTakesTheMouseGetsTheRightClick)
{
    RecordingTerminal terminal;
    const auto rightClick = [&](Qt::KeyboardModifiers modifiers) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10), modifiers);
        QApplication::sendEvent(&terminal, &event);
    };
    rightClick(Qt::NoModifier);
    EXPECT_EQ(terminal.menuRequests, 1);
    terminal.feed("\x1b[?1000h");
    rightClick(Qt::NoModifier);
    EXPECT_EQ(terminal.menuRequests, 1);
    rightClick(Qt::ShiftModifier); // Shift overrides mouse reporting
    EXPECT_EQ(terminal.menuRequests, 2);
    // The menu key opens it at the cursor whatever the program asked for.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(&terminal, &key);
    EXPECT_EQ(terminal.menuRequests, 3);
}

} // namespace
