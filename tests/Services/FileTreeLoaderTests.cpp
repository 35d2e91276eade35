#include "Platform/FolderBookmarks.h"
#include "Services/FileTreeLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bookmarks that count the accesses opened and still open.
class CountingBookmarks final : public FolderBookmarks {
public:
    std::optional<QByteArray> create(const QString& path, QString* = nullptr) override { return path.toUtf8(); }
    std::optional<Resolved> resolve(const QByteArray& bookmark, QString* = nullptr) override
    {
        return Resolved{QString::fromUtf8(bookmark), false};
    }
    bool startAccessing(const QString&) override
    {
        ++started;
        ++open;
        return true;
    }
    void stopAccessing(const QString&) override { --open; }

    int started = 0;
    int open = 0;
};

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
}

QStringList names(const QList<FileTreeNode>& nodes)
{
    QStringList result;
    for (const FileTreeNode& node : nodes)
        result.append(node.name);
    return result;
}

class FileTreeLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
    }

    QTemporaryDir m_dir;
    QString root;
    CountingBookmarks bookmarks;
};

TEST_F(FileTreeLoaderTest, ListsFoldersFirstThenNamesCaseInsensitivelyWithoutHiddenEntries)
{
    QDir(root).mkpath(QStringLiteral("B"));
    QDir(root).mkpath(QStringLiteral("a"));
    QDir(root).mkpath(QStringLiteral(".git"));
    touch(root + QStringLiteral("/c.txt"));
    touch(root + QStringLiteral("/A.txt"));
    touch(root + QStringLiteral("/.env"));
    // A link to a folder is listed but not walked as one.
    ASSERT_EQ(::symlink(qPrintable(root + QStringLiteral("/a")), qPrintable(root + QStringLiteral("/link"))), 0);

    const FileTreeLoader loader(&bookmarks);
    const FileTreeLoader::Result result = loader.loadChildren(QString(), root, false);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(names(result.nodes), (QStringList{"a", "B", "A.txt", "c.txt", "link"}));
    EXPECT_EQ(result.nodes.at(0), (FileTreeNode{"a", "a", root + "/a", true}));
    EXPECT_FALSE(result.nodes.at(4).isDirectory);
}

TEST_F(FileTreeLoaderTest, NestedLevelsCarryTheirRelativePaths)
{
    QDir(root).mkpath(QStringLiteral("src/app"));
    touch(root + QStringLiteral("/src/main.cpp"));
    const FileTreeLoader loader(&bookmarks);
    const FileTreeLoader::Result result = loader.loadChildren(QStringLiteral("src"), root, false);
    ASSERT_TRUE(result.succeeded());
    ASSERT_EQ(result.nodes.size(), 2);
    EXPECT_EQ(result.nodes.at(0).relativePath, QStringLiteral("src/app"));
    EXPECT_EQ(result.nodes.at(1).relativePath, QStringLiteral("src/main.cpp"));
    EXPECT_EQ(result.nodes.at(1).path, root + QStringLiteral("/src/main.cpp"));
}

TEST_F(FileTreeLoaderTest, TraversalIsRefusedWithoutTouchingTheDisk)
{
    QDir(root).mkpath(QStringLiteral("src/..hidden"));
    const FileTreeLoader loader(&bookmarks);
    const FileTreeLoader::Result refused = loader.loadChildren(QStringLiteral("src/../secret"), root, false);
    ASSERT_FALSE(refused.succeeded());
    EXPECT_EQ(std::get<FileTreeAccessError>(*refused.failure), FileTreeAccessError::traversalNotAllowed);
    // Not even the root's access was opened.
    EXPECT_EQ(bookmarks.started, 0);
    // A name that merely begins with two dots is allowed.
    EXPECT_TRUE(loader.loadChildren(QStringLiteral("src/..hidden"), root, false).succeeded());
}

TEST_F(FileTreeLoaderTest, FailuresComeBackAsTheFileSystemsOwnErrors)
{
    const FileTreeLoader loader(&bookmarks);
    const FileTreeLoader::Result missing = loader.loadChildren(QStringLiteral("gone"), root, true);
    ASSERT_FALSE(missing.succeeded());
    EXPECT_EQ(std::get<FileTreeLoader::SystemError>(*missing.failure).code, ENOENT);

    touch(root + QStringLiteral("/file"));
    const FileTreeLoader::Result notFolder = loader.loadChildren(QStringLiteral("file"), root, false);
    ASSERT_FALSE(notFolder.succeeded());
    EXPECT_EQ(std::get<FileTreeLoader::SystemError>(*notFolder.failure).code, ENOTDIR);
}

TEST_F(FileTreeLoaderTest, ARefusedListingIsNotScopedOnlyInTheSandboxWhenAScopeIsRequired)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QDir(root).mkpath(QStringLiteral("locked"));
    ASSERT_EQ(::chmod(qPrintable(root + QStringLiteral("/locked")), 0), 0);
    const FileTreeLoader loader(&bookmarks);

    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    const auto outside = loader.loadChildren(QStringLiteral("locked"), root, true);
    EXPECT_EQ(std::get<FileTreeLoader::SystemError>(*outside.failure).code, EACCES);

    qputenv("APP_SANDBOX_CONTAINER_ID", "test");
    const auto unscoped = loader.loadChildren(QStringLiteral("locked"), root, false);
    EXPECT_TRUE(std::holds_alternative<FileTreeLoader::SystemError>(*unscoped.failure));
    const auto scoped = loader.loadChildren(QStringLiteral("locked"), root, true);
    EXPECT_EQ(std::get<FileTreeAccessError>(*scoped.failure), FileTreeAccessError::notScoped);
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    // The root's access was opened and closed around every listing.
    EXPECT_EQ(bookmarks.started, 3);
    EXPECT_EQ(bookmarks.open, 0);
    ::chmod(qPrintable(root + QStringLiteral("/locked")), 0700);
}

TEST(FileTreeLoaderPaths, AncestorsAndJoining)
{
    struct Case {
        std::optional<QString> path;
        QSet<QString> ancestors;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {QString(), {QString()}},
        {QStringLiteral("a"), {QString()}},
        {QStringLiteral("a/b/c"), {QString(), "a", "a/b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTreeLoader::ancestorRelativePaths(c.path), c.ancestors) << qPrintable(c.path.value_or("none"));

    EXPECT_EQ(FileTreeLoader::appendingPathComponent("x", QString()), QStringLiteral("x"));
    EXPECT_EQ(FileTreeLoader::appendingPathComponent(QString(), "a/b"), QStringLiteral("a/b"));
    EXPECT_EQ(FileTreeLoader::appendingPathComponent("x", "a/b"), QStringLiteral("a/b/x"));
}

} // namespace
