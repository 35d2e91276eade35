#include "Platform/FakeFolderBookmarks.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/PathFolderBookmarks.h"
#include "Platform/UserDefaults.h"
#include "Services/SandboxFolderAccess.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QVariantList bookmarksOf(const QStringList& paths)
{
    QVariantList items;
    for (const QString& path : paths)
        items.append(FakeFolderBookmarks::bookmarkFor(path));
    return items;
}

class SandboxFolderAccessTest : public ::testing::Test {
protected:
    QVariantList stored() const { return m_defaults.arrayValue(SandboxFolderAccess::grantsKey).value_or(QVariantList()); }

    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    FakeFolderBookmarks m_bookmarks;
};

// Sets or clears APP_SANDBOX_CONTAINER_ID for one test and makes the process look again.
class ScopedSandboxVariable {
public:
    explicit ScopedSandboxVariable(bool set)
    {
        if (set)
            ::setenv("APP_SANDBOX_CONTAINER_ID", "com.quillora.tests", 1);
        else
            ::unsetenv("APP_SANDBOX_CONTAINER_ID");
        SandboxFolderAccess::detectSandboxAgain();
    }
    ~ScopedSandboxVariable()
    {
        ::unsetenv("APP_SANDBOX_CONTAINER_ID");
        SandboxFolderAccess::detectSandboxAgain();
    }
};

} // namespace

TEST(SandboxFolderAccessCovering, ComparesStandardisedPathsAsText)
{
    const struct {
        const char* granted;
        const char* path;
        bool covered;
    } cases[] = {
        {"/", "/home/me", true},
        {"/", "/", true},
        {"/home/me/project", "/home/me/project", true},
        {"/home/me/project/", "/home/me/project", true},
        {"/home/me/project", "/home/me/project/src/../lib", true},
        {"/home/me/project", "/home/me/project/src", true},
        {"/home/me/project", "/home/me/projects", false},
        {"/home/me/project", "/home/me/project-old/src", false},
        {"/home/me/project", "/home/me/project/../other", false},
        {"/home/me/project", "/home/me", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SandboxFolderAccess::covers(QString::fromUtf8(c.granted), QString::fromUtf8(c.path)), c.covered)
            << c.granted << " covering " << c.path;
    }
}

TEST_F(SandboxFolderAccessTest, OutsideTheSandboxEverythingIsInert)
{
    m_defaults.setArray(SandboxFolderAccess::grantsKey, bookmarksOf({QStringLiteral("/srv")}));
    SandboxFolderAccess access(m_defaults, false, m_bookmarks);
    bool asked = false;
    access.setFolderPicker([&] {
        asked = true;
        return std::optional<QStringList>(QStringList{QStringLiteral("/srv")});
    });

    EXPECT_TRUE(access.grantedFolders().isEmpty());
    EXPECT_TRUE(access.grantAccess(QStringLiteral("/anywhere/at/all")));
    EXPECT_FALSE(access.requestAccess());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(access.grantedFolders().isEmpty());
    EXPECT_TRUE(m_bookmarks.accessing.isEmpty());
    EXPECT_EQ(stored(), bookmarksOf({QStringLiteral("/srv")}));  // left as it was
}

TEST_F(SandboxFolderAccessTest, GrantsAreAddedOnceCoverSubfoldersAndAreStoredInOrder)
{
    SandboxFolderAccess access(m_defaults, true, m_bookmarks);
    QSignalSpy published(&access, &SandboxFolderAccess::grantedFoldersChanged);

    EXPECT_TRUE(access.grantAccess(QStringLiteral("/srv/app")));
    EXPECT_TRUE(access.grantAccess(QStringLiteral("/srv/app/")));          // the same folder
    EXPECT_TRUE(access.grantAccess(QStringLiteral("/srv/app/src/lib")));   // covered by it
    EXPECT_EQ(access.grantedFolders(), QStringList{QStringLiteral("/srv/app")});
    EXPECT_EQ(published.count(), 1);

    // Three chosen folders of which one is already granted: two are added.
    access.setFolderPicker([] {
        return std::optional<QStringList>(QStringList{QStringLiteral("/data"), QStringLiteral("/srv/app"), QStringLiteral("/opt/x/..")});
    });
    EXPECT_TRUE(access.requestAccess());
    const QStringList expected{QStringLiteral("/srv/app"), QStringLiteral("/data"), QStringLiteral("/opt")};
    EXPECT_EQ(access.grantedFolders(), expected);
    EXPECT_EQ(stored(), bookmarksOf(expected));
    EXPECT_EQ(m_bookmarks.accessing, expected);

    // Choosing only granted folders adds nothing; cancelling adds nothing.
    access.setFolderPicker([] { return std::optional<QStringList>(QStringList{QStringLiteral("/data")}); });
    EXPECT_FALSE(access.requestAccess());
    access.setFolderPicker([] { return std::optional<QStringList>(); });
    EXPECT_FALSE(access.requestAccess());
    EXPECT_EQ(access.grantedFolders(), expected);
}

TEST_F(SandboxFolderAccessTest, RevokingRemovesExactlyThatGrant)
{
    SandboxFolderAccess access(m_defaults, true, m_bookmarks);
    ASSERT_TRUE(access.grantAccess(QStringLiteral("/srv")));
    ASSERT_TRUE(access.grantAccess(QStringLiteral("/data")));

    access.revokeAccess(QStringLiteral("/srv/app"));  // covered only through its parent
    EXPECT_EQ(access.grantedFolders(), (QStringList{QStringLiteral("/srv"), QStringLiteral("/data")}));

    access.revokeAccess(QStringLiteral("/srv/"));
    EXPECT_EQ(access.grantedFolders(), QStringList{QStringLiteral("/data")});
    EXPECT_EQ(stored(), bookmarksOf({QStringLiteral("/data")}));
    EXPECT_EQ(m_bookmarks.accessing, QStringList{QStringLiteral("/data")});
}

TEST_F(SandboxFolderAccessTest, GrantsThatCannotBeMadeAreRefusedAndLogged)
{
    SandboxFolderAccess access(m_defaults, true, m_bookmarks);
    m_bookmarks.failingCreate.insert(QStringLiteral("/nobookmark"));
    m_bookmarks.failingAccess.insert(QStringLiteral("/noaccess"));
    LogCapture log;
    EXPECT_FALSE(access.grantAccess(QStringLiteral("/nobookmark")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not bookmark a granted folder: bookmark refused")));
    EXPECT_FALSE(access.grantAccess(QStringLiteral("/noaccess")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not start access to a granted folder")));
    EXPECT_TRUE(access.grantedFolders().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SandboxFolderAccessTest, RestoringDropsUnusableGrantsAndRefreshesStaleOnes)
{
    m_defaults.setArray(SandboxFolderAccess::grantsKey,
                        bookmarksOf({QStringLiteral("/kept"), QStringLiteral("/deleted"), QStringLiteral("/stale"),
                                     QStringLiteral("/locked")}));
    m_bookmarks.unresolvable.insert(QStringLiteral("/deleted"));
    m_bookmarks.stale.insert(QStringLiteral("/stale"));
    m_bookmarks.failingAccess.insert(QStringLiteral("/locked"));

    SandboxFolderAccess access(m_defaults, true, m_bookmarks);
    EXPECT_EQ(access.grantedFolders(), (QStringList{QStringLiteral("/kept"), QStringLiteral("/stale")}));
    EXPECT_EQ(stored(), bookmarksOf({QStringLiteral("/kept"), QStringLiteral("/stale")}));
    EXPECT_EQ(m_bookmarks.createCount, 1);  // the stale one, made again

    // A stored value that is not a list of data items counts as no grants.
    for (const QVariant& value : {QVariant(QVariantList{QByteArray("fake:/a"), QStringLiteral("fake:/b")}),
                                  QVariant(QStringLiteral("fake:/a"))}) {
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>(QVariantMap{{SandboxFolderAccess::grantsKey, value}}));
        SandboxFolderAccess other(defaults, true, m_bookmarks);
        EXPECT_TRUE(other.grantedFolders().isEmpty());
    }
}

TEST_F(SandboxFolderAccessTest, APathBookmarkOfADeletedFolderIsDroppedAtTheNextLaunch)
{
    QTemporaryDir root;
    const QString kept = root.filePath(QStringLiteral("kept"));
    const QString deleted = root.filePath(QStringLiteral("deleted"));
    ASSERT_TRUE(QDir().mkpath(kept) && QDir().mkpath(deleted));
    PathFolderBookmarks bookmarks;
    {
        SandboxFolderAccess first(m_defaults, true, bookmarks);
        ASSERT_TRUE(first.grantAccess(kept));
        ASSERT_TRUE(first.grantAccess(deleted));
        EXPECT_FALSE(first.grantAccess(root.filePath(QStringLiteral("never-made"))));
    }
    ASSERT_TRUE(QDir(deleted).removeRecursively());
    SandboxFolderAccess second(m_defaults, true, bookmarks);
    EXPECT_EQ(second.grantedFolders(), QStringList{kept});
    EXPECT_EQ(stored(), QVariantList{kept.toUtf8()});
}

TEST_F(SandboxFolderAccessTest, EffectiveHomeFollowsTheVariableAndTheHomeGrant)
{
    const QString processHome = QDir::homePath();  // the tests' private home
    const QString userHome = SandboxFolderAccess::userHomeDirectory();
    ASSERT_NE(processHome, userHome);
    const QString userHomeParent = QDir::cleanPath(userHome + QStringLiteral("/.."));
    {
        ScopedSandboxVariable sandbox(true);
        EXPECT_TRUE(SandboxFolderAccess::isSandboxed());
        SandboxFolderAccess access(m_defaults, SandboxFolderAccess::isSandboxed(), m_bookmarks);
        EXPECT_FALSE(access.hasHomeAccess());
        EXPECT_EQ(SandboxFolderAccess::effectiveHomeDirectory(), processHome);

        QSignalSpy homeAccess(&access, &SandboxFolderAccess::hasHomeAccessChanged);
        ASSERT_TRUE(access.grantAccess(userHomeParent));  // a parent covers the home too
        EXPECT_TRUE(access.hasHomeAccess());
        EXPECT_EQ(homeAccess.count(), 1);
        EXPECT_EQ(SandboxFolderAccess::effectiveHomeDirectory(), userHome);
    }
    {
        // Outside the sandbox the stored home grant changes nothing.
        ScopedSandboxVariable sandbox(false);
        EXPECT_FALSE(SandboxFolderAccess::isSandboxed());
        SandboxFolderAccess access(m_defaults, SandboxFolderAccess::isSandboxed(), m_bookmarks);
        EXPECT_FALSE(access.hasHomeAccess());
        EXPECT_EQ(SandboxFolderAccess::effectiveHomeDirectory(), processHome);
    }
    {
        // Back inside, the grant is restored; revoking it takes the home back to the process's.
        ScopedSandboxVariable sandbox(true);
        SandboxFolderAccess access(m_defaults, true, m_bookmarks);
        EXPECT_TRUE(access.hasHomeAccess());
        EXPECT_EQ(SandboxFolderAccess::effectiveHomeDirectory(), userHome);
        access.revokeAccess(userHomeParent);
        EXPECT_FALSE(access.hasHomeAccess());
        EXPECT_EQ(SandboxFolderAccess::effectiveHomeDirectory(), processHome);
    }
}
