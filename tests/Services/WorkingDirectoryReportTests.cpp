#include "Services/WorkingDirectoryReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(WorkingDirectoryReport, acceptsOnlyExistingLocalFolders)
{
    QTemporaryDir root;
    const QString base = QDir(root.path()).canonicalPath();
    QDir(base).mkdir("with space");
    QDir(base).mkdir("real");
    QFile::link(base + "/real", base + "/link");
    QFile file(base + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    struct Case {
        QString location;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"file://" + base, base},
        {"file://myhost" + base + "/with%20space", base + "/with space"},
        {"file://MyHost" + base, base},
        {"file://localhost" + base, base},
        {"file://" + base + "/with space", base + "/with space"},
        {base + "/real", base + "/real"},
        {"file://" + base + "/link", base + "/real"},
        // Another machine, a file, a missing folder, a relative or empty path.
        {"file://otherhost" + base, std::nullopt},
        {"file://" + base + "/plain", std::nullopt},
        {"file://" + base + "/missing", std::nullopt},
        {"relative/path", std::nullopt},
        {"file://myhost", std::nullopt},
        {"", std::nullopt},
        {"http://myhost" + base, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkingDirectoryReport::directory(c.location, "myhost"), c.expected) << c.location.toStdString();
}

} // namespace
