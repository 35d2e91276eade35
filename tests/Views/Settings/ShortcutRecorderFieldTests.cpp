#include "Views/Settings/ShortcutRecorderField.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_before = new QLineEdit(&m_window);
        m_recorder = new ShortcutRecorderField(&m_window);
        m_after = new QLineEdit(&m_window);
        layout->addWidget(m_before);
        layout->addWidget(m_recorder);
        layout->addWidget(m_after);
        // An application chord in the window: the recorder must record it instead.
        m_appAction = new QAction(&m_window);
        m_appAction->setShortcut(QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_J));
        m_window.addAction(m_appAction);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        ASSERT_TRUE(m_recorder->hasFocus());
    }

    QWidget m_window;
    QLineEdit* m_before = nullptr;
    ShortcutRecorderField* m_recorder = nullptr;
    QLineEdit* m_after = nullptr;
    QAction* m_appAction = nullptr;
};

TEST_F(RecorderTest, RecordsTheFirstChordAndSwallowsOtherKeys)
{
    QSignalSpy recorded(m_recorder, &ShortcutRecorderField::chordRecorded);
    QSignalSpy triggered(m_appAction, &QAction::triggered);
    EXPECT_EQ(m_recorder->displayedText(), "Press shortcut");

    QTest::keyClick(m_recorder, Qt::Key_K);  // no modifier: nothing
    QTest::keyClick(m_recorder, Qt::Key_Return);
    EXPECT_EQ(recorded.count(), 0);
    EXPECT_FALSE(m_recorder->chord());
    EXPECT_TRUE(m_before->text().isEmpty());
    EXPECT_TRUE(m_after->text().isEmpty());

    QTest::keyClick(m_recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 0);
    ASSERT_EQ(recorded.count(), 1);
    ASSERT_TRUE(m_recorder->chord());
    EXPECT_EQ(m_recorder->displayedText(), "Ctrl+Alt+J");
    EXPECT_EQ(recorded.takeFirst().front().value<std::optional<ShortcutChord>>(), m_recorder->chord());
    EXPECT_TRUE(m_recorder->hasFocus());
}

TEST_F(RecorderTest, EscapeAndBackspaceClearAndOutsideChangesAreNotReported)
{
    QSignalSpy recorded(m_recorder, &ShortcutRecorderField::chordRecorded);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Delete}) {
        m_recorder->setChord(ShortcutChord{"j", {ShortcutModifier::control, ShortcutModifier::option}});
        EXPECT_EQ(m_recorder->displayedText(), "Ctrl+Alt+J");
        QTest::keyClick(m_recorder, key);
        EXPECT_FALSE(m_recorder->chord());
        EXPECT_EQ(m_recorder->displayedText(), "Press shortcut");
    }
    // Each clear is reported, even with nothing to clear; setChord never is.
    QTest::keyClick(m_recorder, Qt::Key_Escape);
    EXPECT_EQ(recorded.count(), 4);
    for (const QList<QVariant>& call : recorded)
        EXPECT_FALSE(call.front().value<std::optional<ShortcutChord>>());
}

TEST_F(RecorderTest, TabAndShiftTabLeaveTheField)
{
    QTest::keyClick(m_recorder, Qt::Key_Tab);
    EXPECT_TRUE(m_after->hasFocus());
    QTest::mouseClick(m_recorder, Qt::LeftButton);
    QTest::keyClick(m_recorder, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(m_before->hasFocus());
    EXPECT_FALSE(m_recorder->chord());
}

} // namespace
