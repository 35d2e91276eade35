#include "Services/CanonicalPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(CanonicalPath, RelativePathsSurviveLinksAndRefuseSiblings)
{
    QTemporaryDir dir;
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString root = base + QStringLiteral("/root");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/deep")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/root-sibling")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), base + QStringLiteral("/outside-link")));
    ASSERT_TRUE(QFile::link(root, base + QStringLiteral("/root-link")));

    const struct {
        QString item;
        QString root;
        std::optional<QString> relative;
    } cases[] = {
        {root, root, QString()},
        {root + QStringLiteral("/"), root, QString()},
        {root + QStringLiteral("/real/deep"), root, QStringLiteral("real/deep")},
        {root + QStringLiteral("/link/deep"), root, QStringLiteral("real/deep")},
        {base + QStringLiteral("/outside-link/deep"), root, QStringLiteral("real/deep")},
        {root + QStringLiteral("/real/deep"), base + QStringLiteral("/root-link"), QStringLiteral("real/deep")},
        {root + QStringLiteral("/not-made-yet/file"), root, QStringLiteral("not-made-yet/file")},
        {root + QStringLiteral("/real/../real/deep"), root, QStringLiteral("real/deep")},
        {base + QStringLiteral("/root-sibling"), root, std::nullopt},
        {base, root, std::nullopt},
        {root + QStringLiteral("/real"), QStringLiteral("/"), root.mid(1) + QStringLiteral("/real")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanonicalPath::relativePath(c.item, c.root), c.relative)
            << c.item.toStdString() << " under " << c.root.toStdString();
    }
}

TEST(CanonicalPath, ResolvesOnlyExistingItems)
{
    QTemporaryDir dir;
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("alias"))));
    EXPECT_EQ(CanonicalPath::resolvedCanonicalPath(dir.filePath(QStringLiteral("alias"))), real);
    EXPECT_EQ(CanonicalPath::resolvedCanonicalPath(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(CanonicalPath::resolvedCanonicalPath(QString()), std::nullopt);
    EXPECT_EQ(CanonicalPath::standardized(QStringLiteral("/a//b/./c/../")), QStringLiteral("/a/b"));
}
