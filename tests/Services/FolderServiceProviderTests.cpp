#include "support/StoreFixture.h"

#include "Services/FolderServiceProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class FolderServiceProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        a = m_dir.filePath(QStringLiteral("a"));
        b = m_dir.filePath(QStringLiteral("b c"));
        file = m_dir.filePath(QStringLiteral("file.txt"));
        QDir().mkpath(a);
        QDir().mkpath(b);
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
    QString a, b, file;
};

TEST_F(FolderServiceProviderTest, OnlyExistingFoldersAreKeptOnceEach)
{
    struct Case {
        const char* what;
        QStringList items;
        QStringList folders;
    };
    const Case cases[] = {
        {"one folder in several spellings", {a, m_dir.path() + "/./a/", " \t" + a + "//", QUrl::fromLocalFile(a).toString()}, {a}},
        {"two folders in order", {b, a}, {b, a}},
        {"files, missing and relative paths", {file, m_dir.filePath("missing"), "a", "https://example.org/a"}, {}},
        {"a folder among files", {file, a}, {a}},
        {"a path that climbs back in", {b + "/../a"}, {a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderServiceProvider::folders(c.items), c.folders) << c.what;
    EXPECT_EQ(FolderServiceProvider::folders({"~"}), (QStringList{QDir::homePath()}));
}

TEST_F(FolderServiceProviderTest, FoldersWaitForTheStoreThenOpenAsSessions)
{
    StoreFixture fixture;
    int presented = 0;
    QStringList asked;
    FolderServiceProvider provider([&] { ++presented; },
                                   [&](const QString& folder) {
                                       asked.append(folder);
                                       return folder != b;
                                   });
    EXPECT_EQ(provider.openFolders({file}), FolderServiceProvider::onlyFoldersText);
    EXPECT_EQ(provider.openFolders({a, b, m_dir.path() + "/a/"}), std::nullopt);
    // No window yet: nothing opens.
    EXPECT_EQ(provider.pendingFolders(), (QStringList{a, b}));
    EXPECT_EQ(fixture.store->sessions().size(), 1);

    provider.setStore(fixture.store.get());
    EXPECT_TRUE(provider.pendingFolders().isEmpty());
    EXPECT_EQ(asked, (QStringList{a, b}));
    // The folder without access is skipped; the window comes forward once.
    ASSERT_EQ(fixture.store->sessions().size(), 2);
    EXPECT_EQ(fixture.store->sessions().last()->currentDirectory(), a);
    EXPECT_EQ(fixture.store->selectedSessionID(), fixture.store->sessions().last()->id());
    EXPECT_EQ(presented, 1);

    // A batch of which nothing may open does not bring the window forward.
    provider.openFolders({b});
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(fixture.store->sessions().size(), 2);
}

} // namespace
