// vttest (Debian's package) on a real pseudo-terminal, its output fed to the emulator and the
// emulator's answers sent back, as the application does. Each screen is checked against what
// vttest's own instructions on that screen say should be seen.
#include "TerminalTestSupport.h"
#include "support/PtyDriver.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

class VttestSession : public TerminalEmulatorListener {
public:
    VttestSession() : m_emulator(80, 24, 0) { m_emulator.setListener(this); }

    void terminalReply(const QByteArray& bytes) override { m_driver.send(bytes); }

    testing::AssertionResult start(const QString& vttest)
    {
        PseudoTerminal::LaunchOptions options;
        options.executable = vttest;
        options.environment = PtyDriver::defaultEnvironment();
        options.columns = 80;
        options.rows = 24;
        return m_driver.start(options);
    }

    // Feeds the output to the emulator as it arrives (vttest waits for the emulator's answers)
    // until `text` appeared after the last text waited for.
    testing::AssertionResult waitFor(const QByteArray& text)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            feedArrived();
            const qsizetype at = m_driver.output().indexOf(text, m_searchFrom);
            if (at >= 0) {
                m_searchFrom = at + text.size();
                // The rest of the screen may follow in the same burst.
                while (m_driver.waitForOutputSize(m_driver.output().size() + 1, 100))
                    feedArrived();
                return testing::AssertionSuccess();
            }
            (void)m_driver.waitForOutputSize(m_driver.output().size() + 1, 100);
        }
        return testing::AssertionFailure() << "no \"" << text.toStdString() << "\" in the output";
    }

    // Waits until the program has printed nothing for `quietMs` (it finished its start-up
    // queries and reads the keyboard), feeding what arrives meanwhile.
    void waitForQuiet(int quietMs = 300)
    {
        for (int attempt = 0; attempt < 50 && m_driver.waitForOutputSize(m_driver.output().size() + 1, quietMs); ++attempt)
            feedArrived();
        feedArrived();
    }

    // The end of the raw output, for failure messages.
    std::string recentOutput() const { return m_driver.output().right(600).toStdString(); }

    void feedArrived()
    {
        const QByteArray& output = m_driver.output();
        if (output.size() > m_fed) {
            m_emulator.feed(output.mid(m_fed));
            m_fed = output.size();
        }
    }

    void send(const QByteArray& bytes) { m_driver.send(bytes); }
    const TerminalEmulator& emulator() const { return m_emulator; }
    PtyDriver& driver() { return m_driver; }

private:
    PtyDriver m_driver;
    TerminalEmulator m_emulator;
    qsizetype m_fed = 0;
    qsizetype m_searchFrom = 0;
};

// Starts vttest and picks a menu entry; returns the session showing the entry's first screen.
// Under a heavy load vttest may stop waiting for the answer to its start-up query and then read
// the late answer as the menu choice; such a run is started again (at most three times).
std::unique_ptr<VttestSession> openMenu(const QString& vttest, const QByteArray& choice)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto session = std::make_unique<VttestSession>();
        if (!session->start(vttest) || !session->waitFor("Enter choice number (0 - 12): "))
            continue;
        session->waitForQuiet();
        session->send(choice + "\r");
        if (session->waitFor("Push <RETURN>"))
            return session;
        session->driver().process().terminate();
        (void)session->driver().waitForExit();
    }
    return nullptr;
}

} // namespace

TEST(TerminalVttest, CursorMovementScreens)
{
    const QString vttest = QStandardPaths::findExecutable(QStringLiteral("vttest"));
    if (vttest.isEmpty())
        GTEST_SKIP() << "vttest is not installed";

    const std::unique_ptr<VttestSession> started = openMenu(vttest, "1");
    ASSERT_TRUE(started) << "vttest did not show the cursor-movement screens";
    VttestSession& session = *started;

    // Screen 1: a border of "*" and "+" round the screen, and in the middle a frame of "E"s
    // with one free position round the text inside it.
    QStringList rows = screenRows(session.emulator());
    ASSERT_EQ(rows.size(), 24);
    SCOPED_TRACE("vttest's output ends with: " + session.recentOutput());
    EXPECT_EQ(rows.first(), QString(80, QLatin1Char('*'))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows.last(), QString(80, QLatin1Char('*'))) << rows.join(QLatin1Char('\n')).toStdString();
    // An outer ring of "*" and an inner ring of "+".
    EXPECT_EQ(rows[1], QLatin1Char('*') + QString(78, QLatin1Char('+')) + QLatin1Char('*'));
    EXPECT_EQ(rows[22], QLatin1Char('*') + QString(78, QLatin1Char('+')) + QLatin1Char('*'));
    for (int row = 2; row < 22; ++row) {
        const QString& text = rows[row];
        ASSERT_EQ(text.size(), 80) << "row " << row << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("*+")) && text.endsWith(QStringLiteral("+*"))) << "row " << row << ": " << text.toStdString();
    }
    // The E frame: find its top edge and check it is closed.
    int top = -1;
    for (int row = 1; row < 23 && top < 0; ++row)
        if (rows[row].contains(QStringLiteral("EEEEEEEEEE")))
            top = row;
    ASSERT_GE(top, 0) << rows.join(QLatin1Char('\n')).toStdString();
    const qsizetype left = rows[top].indexOf(QLatin1Char('E'));
    const qsizetype right = rows[top].lastIndexOf(QLatin1Char('E'));
    int bottom = top + 1;
    while (bottom < 23 && rows[bottom].mid(left, right - left + 1) != QString(right - left + 1, QLatin1Char('E')))
        ++bottom;
    ASSERT_LT(bottom, 23) << rows.join(QLatin1Char('\n')).toStdString();
    for (int row = top + 1; row < bottom; ++row) {
        EXPECT_EQ(rows[row].at(left), QLatin1Char('E')) << "row " << row;
        EXPECT_EQ(rows[row].at(right), QLatin1Char('E')) << "row " << row;
        // One free position inside the frame.
        EXPECT_EQ(rows[row].at(left + 1), QLatin1Char(' ')) << "row " << row;
        EXPECT_EQ(rows[row].at(right - 1), QLatin1Char(' ')) << "row " << row;
    }
    EXPECT_TRUE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("The screen should be cleared")));
    session.send("\r");
    // The same screen for 132 columns follows; the emulator keeps its width (DECCOLM is not
    // carried out), so that one is passed over.
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    session.send("\r");

    // Screen 2: autowrap mixed with control characters; the left and right margins show the
    // letters in order, I J K ... on the left and i j k ... on the right.
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    rows = screenRows(session.emulator());
    const QString all = rows.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Test of autowrap"))) << all.toStdString();
    QString leftColumn;
    QString rightColumn;
    for (const QString& row : rows) {
        if (row.size() == 80 && row.front().isLetter() && row.back().isLetter()) {
            leftColumn += row.front();
            rightColumn += row.back();
        }
    }
    EXPECT_EQ(leftColumn, QStringLiteral("IJKLMNOPQRSTUVWXYZ")) << all.toStdString();
    EXPECT_EQ(rightColumn, QStringLiteral("ijklmnopqrstuvwxyz")) << all.toStdString();
    session.send("\r");
    ASSERT_TRUE(session.waitFor("Push <RETURN>")); // 132 columns again
    session.send("\r");

    // Screen 3: cursor controls inside escape sequences; four identical lines.
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    rows = screenRows(session.emulator());
    EXPECT_EQ(rows.count(QStringLiteral("A B C D E F G H I")), 4) << rows.join(QLatin1Char('\n')).toStdString();
    session.send("\r");

    // Screen 4: leading zeros in escape sequences.
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    rows = screenRows(session.emulator());
    EXPECT_TRUE(rows.contains(QStringLiteral("This is a correct sentence"))) << rows.join(QLatin1Char('\n')).toStdString();

    session.driver().process().terminate();
    EXPECT_TRUE(session.driver().waitForExit());
}

TEST(TerminalVttest, ScreenFeatureScreens)
{
    const QString vttest = QStandardPaths::findExecutable(QStringLiteral("vttest"));
    if (vttest.isEmpty())
        GTEST_SKIP() << "vttest is not installed";

    const std::unique_ptr<VttestSession> started = openMenu(vttest, "2");
    ASSERT_TRUE(started) << "vttest did not show the screen-feature screens";
    VttestSession& session = *started;

    // "Three identical lines of *'s completely filling the top of the screen without any empty
    // lines between" (wrap-around on, then off).
    QStringList rows = screenRows(session.emulator());
    SCOPED_TRACE("vttest's output ends with: " + session.recentOutput());
    const QString stars(80, QLatin1Char('*'));
    EXPECT_EQ(rows.mid(0, 4), (QStringList{stars, stars, stars, QString()})) << rows.join(QLatin1Char('\n')).toStdString();
    session.send("\r");

    // "Test of TAB setting/resetting. These two lines should look the same."
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    rows = screenRows(session.emulator());
    EXPECT_FALSE(rows[0].isEmpty());
    EXPECT_EQ(rows[0], rows[1]) << rows.join(QLatin1Char('\n')).toStdString();
    session.send("\r");

    ASSERT_TRUE(session.waitFor("Push <RETURN>")); // 132 columns: passed over
    session.send("\r");

    // 80 column mode: a ruler on the first line and the sentence stepping down diagonally.
    ASSERT_TRUE(session.waitFor("Push <RETURN>"));
    rows = screenRows(session.emulator());
    EXPECT_EQ(rows[0], QStringLiteral("1234567890123456789012345678901234567890123456789012345678901234567890123456789"));
    for (int row = 2; row <= 18; ++row)
        EXPECT_EQ(rows[row], QString(row, QLatin1Char(' ')) + QStringLiteral("This is 80 column mode, light background.")) << "row " << row;
    EXPECT_TRUE(session.emulator().isReverseVideo()) << "light background: reverse video is on";

    session.driver().process().terminate();
    EXPECT_TRUE(session.driver().waitForExit());
}
