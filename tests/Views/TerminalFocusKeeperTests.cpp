#include "Views/TerminalFocusKeeper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Stands in for the terminal: takes the focus and records the text of the keys it gets.
class FakeTerminal final : public QWidget {
public:
    FakeTerminal()
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        setMinimumSize(200, 100);
    }
    QString typed;
    int focusRequests = 0;

protected:
    bool event(QEvent* event) override
    {
        // Like the real terminal: keys with Control belong to the shell, not to shortcuts.
        if (event->type() == QEvent::ShortcutOverride && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Control)
            return;
        typed += event->modifiers() & Qt::ControlModifier ? QStringLiteral("^") + QChar(event->key()) : event->text();
        event->accept();
    }
};

class TerminalFocusKeeperTest : public ::testing::Test {
public:
    TerminalFocusKeeperTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_menuBar = new QMenuBar(&m_window);
        m_menuBar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Nothing"));
        layout->setMenuBar(m_menuBar);
        m_sidebar = new QScrollArea(&m_window);
        m_sidebar->setWidget(new QWidget);
        m_field = new QLineEdit(&m_window);
        m_button = new QPushButton(QStringLiteral("Press"), &m_window);
        m_terminal = new FakeTerminal;
        layout->addWidget(m_sidebar);
        layout->addWidget(m_field);
        layout->addWidget(m_button);
        layout->addWidget(m_terminal);
        m_keeper = std::make_unique<TerminalFocusKeeper>(
            m_sidebar, [this] { return m_terminal; },
            [this] {
                ++m_terminal->focusRequests;
                m_terminal->setFocus(Qt::OtherFocusReason);
            });
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_terminal->setFocus();
        QCoreApplication::processEvents();
        m_terminal->focusRequests = 0;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QWidget m_window;
    QMenuBar* m_menuBar;
    QScrollArea* m_sidebar;
    QLineEdit* m_field;
    QPushButton* m_button;
    FakeTerminal* m_terminal;
    std::unique_ptr<TerminalFocusKeeper> m_keeper;
};

TEST_F(TerminalFocusKeeperTest, WidgetsThatTakeNoTextGiveTheFocusBack)
{
    struct Case {
        const char* name;
        std::function<QWidget*(TerminalFocusKeeperTest&)> widget;
        Qt::FocusReason reason;
    };
    const Case cases[] = {
        {"empty sidebar space", [](TerminalFocusKeeperTest& t) -> QWidget* { return t.m_sidebar; }, Qt::MouseFocusReason},
        {"a button", [](TerminalFocusKeeperTest& t) -> QWidget* { return t.m_button; }, Qt::MouseFocusReason},
        {"the menu bar after Escape", [](TerminalFocusKeeperTest& t) -> QWidget* { return t.m_menuBar; }, Qt::MenuBarFocusReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget(*this)->setFocus(c.reason);
        ASSERT_EQ(QApplication::focusWidget(), c.widget(*this));
        settle();
        EXPECT_EQ(QApplication::focusWidget(), m_terminal);
    }
    EXPECT_EQ(m_terminal->focusRequests, 3);
}

TEST_F(TerminalFocusKeeperTest, TextFieldsKeepTheFocusAndTheirKeys)
{
    m_field->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_field);
    QTest::keyClicks(m_field, QStringLiteral("name"));
    EXPECT_EQ(m_field->text(), QStringLiteral("name"));
    EXPECT_TRUE(m_terminal->typed.isEmpty());
    EXPECT_EQ(m_terminal->focusRequests, 0);
}

// The key that confirms or cancels a text field is the field's, whatever the field does with
// it: a field that hides itself (the rename field), one that leaves the key unhandled so that
// it travels on to the window, one that keeps the focus (the find field).
TEST_F(TerminalFocusKeeperTest, KeysThatConfirmOrCancelATextFieldNeverReachTheTerminal)
{
    auto* row = new QWidget(m_sidebar->widget());
    auto* rename = new QLineEdit(row);
    row->show();
    int confirmed = 0;
    QObject::connect(rename, &QLineEdit::returnPressed, rename, [&] {
        ++confirmed;
        rename->hide();
    });

    struct Case {
        const char* name;
        QLineEdit* field;
        Qt::Key key;
        // What the field's own handler does with the focus meanwhile.
        std::function<void()> whenPressed;
    };
    const Case cases[] = {
        {"Return that hides the rename field", rename, Qt::Key_Return, [] {}},
        {"Enter that hides the rename field", rename, Qt::Key_Enter, [] {}},
        {"Return that hides the field and hands the terminal the focus at once", rename, Qt::Key_Return,
         [this] { m_terminal->setFocus(Qt::OtherFocusReason); }},
        {"Return that hides the field and leaves no focus", rename, Qt::Key_Return,
         [this] { QApplication::focusWidget()->clearFocus(); }},
        {"Return in a field that stays", m_field, Qt::Key_Return, [] {}},
        {"Escape the field leaves unhandled", m_field, Qt::Key_Escape, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->show();
        c.field->setFocus(Qt::MouseFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), c.field);
        const QMetaObject::Connection hook = QObject::connect(c.field, &QLineEdit::returnPressed, c.field, c.whenPressed);
        const int before = confirmed;
        QTest::keyClick(c.field, c.key);
        QObject::disconnect(hook);
        if (c.field == rename) {
            EXPECT_EQ(confirmed, before + 1);
        }
        EXPECT_TRUE(m_terminal->typed.isEmpty()) << qPrintable(m_terminal->typed);
        settle();
        m_terminal->typed.clear();
    }
    // Typing on in the terminal still works.
    m_terminal->setFocus(Qt::OtherFocusReason);
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(m_terminal->typed, QStringLiteral("\r"));
}

TEST_F(TerminalFocusKeeperTest, KeysAimedElsewhereReachTheTerminalBeforeTheFocusIsBack)
{
    m_sidebar->setFocus(Qt::MouseFocusReason);
    // Typed at once, before the queued reclaim runs: nothing is dropped, Return and the
    // shell's control keys included.
    QTest::keyClicks(m_sidebar, QStringLiteral("ls"));
    QTest::keyClick(m_sidebar, Qt::Key_Return);
    QTest::keyClick(m_sidebar, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_terminal->typed, QStringLiteral("ls\r^C"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_terminal);
}

TEST_F(TerminalFocusKeeperTest, NoFocusInTheActiveWindowIsReclaimed)
{
    m_terminal->clearFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_terminal);
}

TEST_F(TerminalFocusKeeperTest, OtherWindowsAreLeftAlone)
{
    QWidget dialog;
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    button->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClicks(button, QStringLiteral("x"));
    EXPECT_TRUE(m_terminal->typed.isEmpty());
    // Closing it activates the main window again: the terminal has the keyboard.
    dialog.hide();
    QApplication::setActiveWindow(&m_window);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_terminal);
}

} // namespace
