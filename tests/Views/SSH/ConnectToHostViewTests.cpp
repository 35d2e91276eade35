#include "Views/SSH/ConnectToHostView.h"

#include "Services/Remote/SSHHostDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ConnectSheet : public testing::Test {
protected:
    QTemporaryDir folder;
    std::unique_ptr<SSHHostDirectory> directory;
    std::unique_ptr<ConnectToHostView> sheet;
    QList<QStringList> connections;
    int cancels = 0;

    void open(const QByteArray& config)
    {
        QFile out(QDir(folder.path()).filePath(QStringLiteral("config")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(config);
        out.close();
        directory = std::make_unique<SSHHostDirectory>(folder.path(), out.fileName(), folder.path());
        sheet = std::make_unique<ConnectToHostView>(directory.get());
        sheet->onConnect = [this](const QString& command, const QString& name) { connections.append({command, name}); };
        sheet->onCancel = [this] { ++cancels; };
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        sheet->activateWindow();
        sheet->queryField()->setFocus();
    }
    void type(const QString& text) { QTest::keyClicks(sheet->queryField(), text); }
    void key(Qt::Key key) { QTest::keyClick(sheet->queryField(), key); }
};

TEST_F(ConnectSheet, TheFirstEntryIsSelectedAndOneReturnConnectsOnce)
{
    open("Host alpha\n  HostName a.example\nHost beta\nHost gamma\n");
    EXPECT_EQ(sheet->selection(), QStringLiteral("ssh alpha"));
    EXPECT_EQ(sheet->list()->count(), 3);
    key(Qt::Key_Return);
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections.first(), (QStringList{"ssh alpha", "alpha"}));
}

TEST_F(ConnectSheet, UpAndDownStopAtTheEnds)
{
    open("Host alpha\nHost beta\nHost gamma\n");
    key(Qt::Key_Up);
    EXPECT_EQ(sheet->selection(), QStringLiteral("ssh alpha"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(sheet->selection(), QStringLiteral("ssh gamma"));
    EXPECT_TRUE(sheet->queryField()->text().isEmpty()) << "arrows do not reach the field";
    // A mouse selection is replaced by the first match of the next keystroke.
    sheet->list()->setCurrentRow(1);
    EXPECT_EQ(sheet->selection(), QStringLiteral("ssh beta"));
    type(QStringLiteral("a"));
    EXPECT_EQ(sheet->selection(), QStringLiteral("ssh alpha"));
}

TEST_F(ConnectSheet, TypedTextThatMatchesNothingRunsAsACommand)
{
    open("Host alpha\n");
    type(QStringLiteral("zeta"));
    EXPECT_EQ(sheet->list()->count(), 0);
    EXPECT_EQ(sheet->emptyMessage()->text(), QStringLiteral("Return runs ssh zeta"));
    EXPECT_TRUE(sheet->connectButton()->isEnabled());
    key(Qt::Key_Return);
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections.first(), (QStringList{"ssh zeta", "zeta"}));
}

TEST_F(ConnectSheet, QuotedAndFullCommands)
{
    const struct {
        const char* typed;
        QStringList connection;
    } cases[] = {
        {"'my host'", {"ssh 'my host'", "my host"}},
        {"host;x", {"ssh 'host;x'", "host;x"}},
        {"alpha -p 2200", {"alpha -p 2200", "alpha -p 2200"}},
        {"ssh", {"ssh", "ssh"}},
    };
    for (const auto& c : cases) {
        connections.clear();
        open("");
        type(QString::fromUtf8(c.typed));
        sheet->connectButton()->click();
        ASSERT_EQ(connections.size(), 1) << c.typed;
        EXPECT_EQ(connections.first(), c.connection) << c.typed;
    }
}

TEST_F(ConnectSheet, ABlankQueryInAnEmptyDirectoryDoesNothing)
{
    open("");
    EXPECT_EQ(sheet->emptyMessage()->text(), QStringLiteral("No saved hosts yet."));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(connections.isEmpty());
}

TEST_F(ConnectSheet, EscapeCancels)
{
    open("Host alpha\n");
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(connections.isEmpty());
}

TEST_F(ConnectSheet, DoubleClickConnectsTheClickedRow)
{
    open("Host alpha\nHost beta\n");
    QListWidgetItem* beta = sheet->list()->item(1);
    Q_EMIT sheet->list()->itemDoubleClicked(beta);
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections.first(), (QStringList{"ssh beta", "beta"}));
}

} // namespace
