#include "Platform/AppPaths.h"
#include "Services/UpdateInstaller.h"
#include "QtPrinters.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Entry = TestArchive::Entry;

namespace {

const QByteArray kLauncher = "#!/bin/sh\necho started > \"$(dirname \"$0\")/../../started\"\n";

QList<Entry> releaseTree(const QString& version = QStringLiteral("1.1"))
{
    return {
        {QStringLiteral("./"), Entry::Type::Folder, {}, {}, 0755},
        {QStringLiteral("./bin/"), Entry::Type::Folder, {}, {}, 0755},
        {QStringLiteral("./bin/quillora"), Entry::Type::File, kLauncher, {}, 04755},
        {QStringLiteral("./share/quillora/version"), Entry::Type::File, version.toUtf8() + '\n'},
        {QStringLiteral("./share/quillora/commands.json"), Entry::Type::File, "{}", {}, 0666},
        {QStringLiteral("./share/quillora/current.json"), Entry::Type::Symlink, {}, QStringLiteral("commands.json"), 0777},
    };
}

// Every path below `folder`, relative, sorted.
QStringList listing(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

TEST(UpdateInstaller, UnpacksAReleaseIntoItsVersionFolderWithoutSetIdBits)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("release.tar.gz"));
    ASSERT_TRUE(TestArchive::writeTarGz(archive, releaseTree(QStringLiteral("1.1 (beta)/2"))));
    const QString root = dir.filePath(QStringLiteral("root"));
    QString error;
    const std::optional<QString> folder = UpdateInstaller::unpack(archive, root, QStringLiteral("1.1 (beta)/2"), &error);
    ASSERT_TRUE(folder) << error.toStdString();
    EXPECT_EQ(*folder, root + QStringLiteral("/versions/1.1beta2"));
    const QFileInfo executable(*folder + QStringLiteral("/bin/quillora"));
    EXPECT_TRUE(executable.isExecutable());
    EXPECT_EQ(QFile::permissions(executable.filePath()) & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(executable.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_TRUE(QFileInfo(*folder + QStringLiteral("/share/quillora/current.json")).isSymLink());
    // No temporary folder is left beside it.
    EXPECT_EQ(listing(root + QStringLiteral("/versions")).filter(QStringLiteral(".incoming")), QStringList());
}

TEST(UpdateInstaller, RefusesArchivesThatReachOutsideTheirFolderAndLeavesNothingBehind)
{
    const struct {
        const char* what;
        Entry entry;
        const char* error;
    } cases[] = {
        {"parent folder", {QStringLiteral("../escaped"), Entry::Type::File, "x"}, "The update archive holds a path outside its folder."},
        {"nested parent", {QStringLiteral("bin/../../escaped"), Entry::Type::File, "x"}, "The update archive holds a path outside its folder."},
        {"absolute path", {QStringLiteral("/tmp/quillora-escaped"), Entry::Type::File, "x"}, "The update archive holds a path outside its folder."},
        {"link out", {QStringLiteral("share/out"), Entry::Type::Symlink, {}, QStringLiteral("../../../../etc")},
         "The update archive holds a link that leaves its folder."},
        {"absolute link", {QStringLiteral("share/abs"), Entry::Type::Symlink, {}, QStringLiteral("/etc/passwd")},
         "The update archive holds a link that leaves its folder."},
        {"hard link", {QStringLiteral("share/hard"), Entry::Type::Hardlink, {}, QStringLiteral("/etc/passwd")},
         "The update archive holds a link that this installer does not accept."},
        {"fifo", {QStringLiteral("share/fifo"), Entry::Type::Fifo}, "The update archive holds something that is neither a file, a folder nor a link."},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QList<Entry> entries = releaseTree();
        entries.append(c.entry);
        const QString archive = dir.filePath(QStringLiteral("release.tar.gz"));
        ASSERT_TRUE(TestArchive::writeTarGz(archive, entries)) << c.what;
        const QString root = dir.filePath(QStringLiteral("root"));
        QString error;
        bool releaseAtFault = false;
        EXPECT_FALSE(UpdateInstaller::unpack(archive, root, QStringLiteral("1.1"), &error, &releaseAtFault)) << c.what;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.what;
        EXPECT_TRUE(releaseAtFault) << c.what;
        EXPECT_EQ(listing(root), QStringList{QStringLiteral("versions")}) << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped")))) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quillora-escaped")));
}

TEST(UpdateInstaller, RefusesAnArchiveWithoutTheApplicationOrThatIsDamaged)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString archive = dir.filePath(QStringLiteral("release.tar.gz"));
    ASSERT_TRUE(TestArchive::writeTarGz(archive, {{QStringLiteral("share/readme"), Entry::Type::File, "x"}}));
    QString error;
    EXPECT_FALSE(UpdateInstaller::unpack(archive, root, QStringLiteral("1.1"), &error));
    EXPECT_EQ(error, QStringLiteral("The update archive does not hold the application."));

    QFile damaged(archive);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'z'));
    damaged.close();
    EXPECT_FALSE(UpdateInstaller::unpack(archive, root, QStringLiteral("1.1"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(UpdateInstaller::unpack(archive, root, QStringLiteral("/ /"), &error));
    EXPECT_EQ(error, QStringLiteral("Update metadata contained an invalid version."));
    EXPECT_EQ(listing(root), QStringList{QStringLiteral("versions")});

    // A folder this machine cannot write is no fault of the release.
    ASSERT_TRUE(TestArchive::writeTarGz(archive, releaseTree()));
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool releaseAtFault = true;
    EXPECT_FALSE(UpdateInstaller::unpack(archive, blocker.fileName(), QStringLiteral("1.1"), &error, &releaseAtFault));
    EXPECT_EQ(error, QStringLiteral("Could not create the folder for the new version."));
    EXPECT_FALSE(releaseAtFault);
}

TEST(UpdateInstaller, TellsAnInstalledTreeFromAPackageAndALooseCopy)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("opt"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/versions/1.0/bin")));
    QFile executable(root + QStringLiteral("/versions/1.0/bin/quillora"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0"), root + QStringLiteral("/current")));

    const UpdateInstaller::Location tree = UpdateInstaller::locate(root + QStringLiteral("/current/bin/quillora"));
    EXPECT_EQ(tree.kind, UpdateInstaller::Kind::VersionedTree);
    EXPECT_EQ(tree.root, QFileInfo(root).canonicalFilePath());
    EXPECT_EQ(UpdateInstaller::locate(QStringLiteral("/usr/bin/quillora")).kind, UpdateInstaller::Kind::SystemPackage);
    const UpdateInstaller::Location loose = UpdateInstaller::locate(dir.filePath(QStringLiteral("build/src/quillora")));
    EXPECT_EQ(loose.kind, UpdateInstaller::Kind::Elsewhere);
    EXPECT_EQ(loose.root, UpdateInstaller::userTreeRoot());
}

TEST(UpdateInstaller, ReadsTheResultFileOnceAndRemovesIt)
{
    const struct {
        const char* content;
        std::optional<QString> failure;
        bool succeeded;
    } cases[] = {
        {"failed: bundle identifier mismatch\n", QStringLiteral("bundle identifier mismatch"), false},
        {"failed:", QStringLiteral("The last update attempt failed."), false},
        {"failed", QStringLiteral("The last update attempt failed."), false},
        {"ok\n", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const QString path = UpdateInstaller::resultFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        bool succeeded = !c.succeeded;
        EXPECT_EQ(UpdateInstaller::consumeResult(&succeeded), c.failure) << c.content;
        EXPECT_EQ(succeeded, c.succeeded) << c.content;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.content;
    }
    // Text that is not UTF-8 stays for a later start.
    QFile file(UpdateInstaller::resultFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("failed: \xff\xfe");
    file.close();
    EXPECT_FALSE(UpdateInstaller::consumeResult());
    EXPECT_TRUE(QFileInfo::exists(UpdateInstaller::resultFilePath()));
    QFile::remove(UpdateInstaller::resultFilePath());
}

// The switch-over script, run for real: it waits for the old process to end, moves the link,
// records "ok" and starts the new copy; the old version folder stays until the new copy cleans up.
TEST(UpdateInstaller, TheSwitchOverWaitsForTheOldProcessThenMovesTheLinkAndStartsTheNewCopy)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("opt"));
    for (const char* version : {"1.0", "1.1"}) {
        const QString bin = root + QStringLiteral("/versions/%1/bin").arg(QLatin1String(version));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile launcher(bin + QStringLiteral("/quillora"));
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\necho \"$0\" > \"" + QFile::encodeName(dir.filePath(QStringLiteral("started"))) + "\"\n");
        launcher.close();
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0"), root + QStringLiteral("/current")));
    QFile::remove(UpdateInstaller::resultFilePath());

    // The old process runs until its input is closed, however slow the machine.
    QProcess old;
    old.start(QStringLiteral("cat"), QStringList());
    ASSERT_TRUE(old.waitForStarted());
    QString error;
    ASSERT_TRUE(UpdateInstaller::startSwitchOver(static_cast<pid_t>(old.processId()), root, QStringLiteral("1.1"), &error));
    // While the old process runs, nothing moves.
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(), QFileInfo(root + QStringLiteral("/versions/1.0")).absoluteFilePath());
    old.closeWriteChannel();
    ASSERT_TRUE(old.waitForFinished(60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath(QStringLiteral("started"))); }, 60000));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(), QFileInfo(root + QStringLiteral("/versions/1.1")).absoluteFilePath());
    QFile result(UpdateInstaller::resultFilePath());
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("ok\n"));
    EXPECT_EQ(result.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    result.close();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/versions/1.0")));

    bool succeeded = false;
    EXPECT_FALSE(UpdateInstaller::consumeResult(&succeeded));
    EXPECT_TRUE(succeeded);
    UpdateInstaller::removeOldVersions(root, root + QStringLiteral("/current/bin/quillora"));
    EXPECT_EQ(listing(root + QStringLiteral("/versions")).filter(QRegularExpression(QStringLiteral("^[^/]+$"))), QStringList{QStringLiteral("1.1")});
}

} // namespace
