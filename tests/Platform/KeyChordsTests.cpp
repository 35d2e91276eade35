#include "Platform/KeyChords.h"
#include "Platform/TerminalView/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QKeyEvent>

namespace {

using namespace KeyChords;

TEST(KeyChordsTest, DesignedChordsMapToThisDesktopsKeys)
{
    const struct {
        QChar key;
        int modifiers;
        QString text;
        QKeyCombination combination;
    } cases[] = {
        {u't', CommandModifier, "Ctrl+Shift+T", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_T)},
        {u'k', CommandModifier | ShiftModifier, "Ctrl+Alt+Shift+K",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_K)},
        {u'k', CommandModifier | OptionModifier, "Ctrl+Alt+Shift+K",
         QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_K)},
        {u'3', CommandModifier, "Alt+3", QKeyCombination(Qt::AltModifier, Qt::Key_3)},
        {u'0', CommandModifier, "Ctrl+Shift+0", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_0)},
        {u'd', ControlModifier | OptionModifier, "Ctrl+Alt+D", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D)},
        {u' ', ShiftModifier, "Shift+Space", QKeyCombination(Qt::ShiftModifier, Qt::Key_Space)},
        {u'=', CommandModifier, "Ctrl+Shift+=", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Equal)},
        {u',', CommandModifier, "Ctrl+Shift+,", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Comma)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(combination(c.key, c.modifiers), c.combination);
        EXPECT_EQ(text(c.key, c.modifiers), c.text);
    }
}

TEST(KeyChordsTest, ShiftedPunctuationAlsoAnswersToItsUsShiftedKey)
{
    // X reports Ctrl+Shift+= on a US keyboard as Ctrl+Shift++.
    const QList<QKeySequence> increase = shortcuts(Command::IncreaseTextSize);
    ASSERT_EQ(increase.size(), 2);
    EXPECT_EQ(increase.at(0), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Equal)));
    EXPECT_EQ(increase.at(1), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus)));
    // Letters have no variant; next and previous session also take Ctrl+PgDown/PgUp.
    EXPECT_EQ(shortcuts(Command::NewSession).size(), 1);
    EXPECT_TRUE(shortcuts(Command::SelectNextSession).contains(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown))));
    EXPECT_TRUE(shortcuts(Command::SelectPreviousSession).contains(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp))));
    EXPECT_EQ(text(selectSession(9)), QStringLiteral("Alt+9"));
}

TEST(KeyChordsTest, FindNextAndPreviousAnswerToTheirChordsAndF3)
{
    const struct {
        QKeyCombination pressed;
        bool next;
        bool previous;
    } cases[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_G), true, false},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_G), false, true},
        {QKeyCombination(Qt::NoModifier, Qt::Key_F3), true, false},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F3), false, true},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_G), false, false},  // the shell's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.pressed).toString().toStdString());
        EXPECT_EQ(matches(Command::FindNext, c.pressed), c.next);
        EXPECT_EQ(matches(Command::FindPrevious, c.pressed), c.previous);
    }
    EXPECT_EQ(text(Command::FindNext), QStringLiteral("Ctrl+Shift+G"));
    EXPECT_EQ(text(Command::FindPrevious), QStringLiteral("Ctrl+Alt+Shift+G"));
}

TEST(KeyChordsTest, TheTerminalLetsApplicationChordsPassAndKeepsTheShellsKeys)
{
    const struct {
        QKeyCombination pressed;
        bool application;
    } cases[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_T), true},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_BraceRight), true},
        {QKeyCombination(Qt::AltModifier, Qt::Key_4), true},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), true},
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D), true},  // dictation's default
        {QKeyCombination(Qt::ControlModifier, Qt::Key_C), false},
        {QKeyCombination(Qt::AltModifier, Qt::Key_B), false},
        {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), false},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_PageUp), false},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Shift), false},  // a lone modifier
        // Paste keys of common terminals: Shift+Insert the clipboard, Ctrl+Shift+Insert the
        // selection; Insert alone and with Control stay the programs'.
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert), true},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Insert), true},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Insert), false},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Insert), false},
        {QKeyCombination(Qt::NoModifier, Qt::Key_F11), true},  // full screen
        // Ctrl+0 resets the text size (the keypad's 0 too); Ctrl with another digit stays the
        // shell's.
        {QKeyCombination(Qt::ControlModifier, Qt::Key_0), true},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0), true},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_1), false},
        {QKeyCombination(Qt::AltModifier, Qt::Key_0), false},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F11), false},
        // Find next and previous act only in the find field; F3 stays the terminal's.
        {QKeyCombination(Qt::NoModifier, Qt::Key_F3), false},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.pressed).toString().toStdString());
        EXPECT_EQ(isApplicationChord(c.pressed), c.application);
        const QKeyEvent event(QEvent::KeyPress, c.pressed.key(), c.pressed.keyboardModifiers());
        EXPECT_EQ(TerminalKeyboard::isApplicationChord(event), c.application);
    }
}

TEST(KeyChordsTest, WindowAndPasteCommandsHaveTheirChordsAndTexts)
{
    const struct {
        Command command;
        QKeyCombination pressed;
        QString text;
    } cases[] = {
        {Command::Paste, QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert), "Ctrl+Shift+V"},
        {Command::PasteSelection, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Insert), "Ctrl+Shift+Ins"},
        {Command::ToggleSidebar, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S), "Ctrl+Shift+S"},
        {Command::ToggleFullScreen, QKeyCombination(Qt::NoModifier, Qt::Key_F11), "F11"},
        {Command::ResetTextSize, QKeyCombination(Qt::ControlModifier, Qt::Key_0), "Ctrl+0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(matches(c.command, c.pressed));
        EXPECT_EQ(text(c.command), c.text);
    }
}

TEST(KeyChordsTest, NoTwoCommandsShareASequence)
{
    QHash<QKeySequence, int> owners;
    for (int command = static_cast<int>(Command::NewSession); command <= static_cast<int>(Command::ToggleFullScreen); ++command) {
        for (const QKeySequence& sequence : shortcuts(static_cast<Command>(command))) {
            EXPECT_FALSE(owners.contains(sequence)) << sequence.toString().toStdString() << " of commands "
                                                   << owners.value(sequence) << " and " << command;
            owners.insert(sequence, command);
        }
    }
}

TEST(KeyChordsTest, ChordsAddedAtRunTimeBelongToTheApplicationUntilReplaced)
{
    const QKeyCombination custom(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
    setAdditionalApplicationChords({QKeySequence(custom)});
    EXPECT_TRUE(isApplicationChord(custom));
    setAdditionalApplicationChords({});
    EXPECT_FALSE(isApplicationChord(custom));
}

} // namespace
