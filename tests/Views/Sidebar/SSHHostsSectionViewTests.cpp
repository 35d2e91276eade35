/*
 * Drives the sidebar's list of SSH hosts against a real host directory that reads a configuration
 * file in a temporary folder. A test writes the file, builds the directory and then the section on
 * top of it, and checks the rows, the button below them and the callbacks. Preferences live in
 * memory, so the expanded state can pass from one section to the next within a test. Changes that
 * reach the rows with a delay are awaited with QTRY_COMPARE.
 */
#include "Views/Sidebar/SSHHostsSectionView.h"

#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Views/Sidebar/SSHHostRowView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Gives each test its own empty folder and preferences, so no host or expanded state carries over
// from another test.
class HostsSection : public testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};

    QString config() const { return QDir(folder.path()).filePath(QStringLiteral("config")); }
    // Replaces the whole file. It returns void because ASSERT_TRUE can only be used in a function
    // without a return value.
    void writeConfig(const QByteArray& text)
    {
        QFile out(config());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // The caller owns the directory, while the sections get a bare pointer to it. The tests
    // therefore declare it before the section, so that it is destroyed later.
    std::unique_ptr<SSHHostDirectory> directory()
    {
        return std::make_unique<SSHHostDirectory>(folder.path(), config(), folder.path());
    }
    static QStringList names(const SSHHostsSectionView& section)
    {
        QStringList result;
        for (const SSHHostRowView* row : section.rows())
            result.append(row->entry().name);
        return result;
    }
};

TEST_F(HostsSection, ShowsSixHostsAndTheWayToTheRest)
{
    QByteArray text;
    // Nine hosts are three more than the section lists, so host7 to host9 must be left to the
    // button.
    for (int i = 1; i <= 9; ++i)
        text += "Host host" + QByteArray::number(i) + "\n  User u" + QByteArray::number(i) + "\n";
    writeConfig(text);
    auto hosts = directory();
    SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
    EXPECT_TRUE(section.isExpanded()) << "expanded on first launch";
    EXPECT_EQ(names(section), (QStringList{"host1", "host2", "host3", "host4", "host5", "host6"}));
    EXPECT_EQ(section.showAllButton()->text(), QStringLiteral("All Hosts\u2026"));
    EXPECT_EQ(section.rows().first()->toolTip(), QStringLiteral("Open ssh host1 in a new session"));

    QStringList connected;
    section.onConnect = [&](const QString& command, const QString& name) { connected << command << name; };
    int showAll = 0;
    section.onShowAll = [&] { ++showAll; };
    // Index 2 is the third row. The click has to hand over both the command to run and the name to
    // show.
    QTest::mouseClick(section.rows().at(2), Qt::LeftButton);
    EXPECT_EQ(connected, (QStringList{"ssh host3", "host3"}));
    section.showAllButton()->click();
    EXPECT_EQ(showAll, 1);
}

TEST_F(HostsSection, AnEmptyDirectoryOffersToConnect)
{
    // No configuration file was written, so this also covers a missing file.
    auto hosts = directory();
    SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
    EXPECT_TRUE(section.rows().isEmpty());
    EXPECT_EQ(section.showAllButton()->text(), QStringLiteral("Connect to Host\u2026"));
}

TEST_F(HostsSection, TheExpandedStateIsKept)
{
    auto hosts = directory();
    {
        SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
        section.header()->click();
        EXPECT_FALSE(section.isExpanded());
        // The button goes after a delay when the section closes, unlike isExpanded(), which
        // changes at once.
        QTRY_COMPARE(section.showAllButton(), nullptr);
        EXPECT_EQ(section.header()->accessibleName(), QStringLiteral("Expand hosts"));
    }
    EXPECT_EQ(defaults.boolValue(SSHHostsSectionView::expandedDefaultsKey), false);
    SSHHostsSectionView again(hosts.get(), nullptr, &defaults);
    EXPECT_FALSE(again.isExpanded());
    EXPECT_EQ(again.showAllButton(), nullptr);
    again.header()->click();
    EXPECT_TRUE(again.isExpanded());
    EXPECT_NE(again.showAllButton(), nullptr) << "the rows are there while they slide open";
}

TEST_F(HostsSection, ContextMenuCopiesAndForgets)
{
    writeConfig("Host alpha\n");
    auto hosts = directory();
    // A recorded host brings its own command, here with a port, and is listed before the hosts of
    // the configuration file.
    hosts->record({QStringLiteral("recent"), QStringLiteral("ssh -p 2200 recent"), std::nullopt},
                  QDateTime::currentDateTimeUtc());
    SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
    ASSERT_EQ(names(section), (QStringList{"recent", "alpha"}));

    const auto titles = [](QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions())
            result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    };
    // The menus belong to their rows.
    QMenu* aliasMenu = section.rows().at(1)->makeContextMenu();
    EXPECT_EQ(titles(aliasMenu), (QStringList{"Connect in New Session", "Copy Command"}));
    QMenu* recentMenu = section.rows().at(0)->makeContextMenu();
    EXPECT_EQ(titles(recentMenu), (QStringList{"Connect in New Session", "Copy Command", "-", "Remove from Recents"}));

    recentMenu->actions().at(1)->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("ssh -p 2200 recent"));
    // Plain text alone: a rich format on the clipboard could change how the command is pasted.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});

    // The separator counts as an action, so the removal is at index 3 and not 2. The directory
    // forgets the host at once, while the rows follow later.
    recentMenu->actions().at(3)->trigger();
    EXPECT_TRUE(hosts->recents().isEmpty());
    QTRY_COMPARE(names(section), QStringList{"alpha"});
}

TEST_F(HostsSection, TheConfigurationIsReadAgainWhenShown)
{
    auto hosts = directory();
    // The section is built before the file exists, so the host can appear only if showing the
    // section causes another read.
    SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
    EXPECT_TRUE(section.rows().isEmpty());
    writeConfig("Host added\n");
    section.show();
    QTRY_COMPARE(names(section), QStringList{"added"});
}

TEST_F(HostsSection, AQuickMoveKeepsTheSecondRowHighlighted)
{
    writeConfig("Host a\nHost b\n");
    auto hosts = directory();
    SSHHostsSectionView section(hosts.get(), nullptr, &defaults);
    SSHHostRowView* first = section.rows().at(0);
    SSHHostRowView* second = section.rows().at(1);
    // The second row reports the pointer's arrival before the first reports its departure. The
    // late departure must clear the highlight only if it still belongs to the first row.
    first->onHoverChanged(true);
    second->onHoverChanged(true);
    first->onHoverChanged(false);
    // A row is identified by its command, not by its name.
    EXPECT_EQ(section.hoveredID(), QStringLiteral("ssh b"));
    EXPECT_TRUE(second->isHovered());
    EXPECT_FALSE(first->isHovered());
}

} // namespace
