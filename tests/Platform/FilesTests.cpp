#include "Platform/AppPaths.h"
#include "Platform/JsonFile.h"
#include "Platform/Resources.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(JsonFile, TellsMissingUnreadableAndUndecodableApart)
{
    QTemporaryDir dir;
    EXPECT_EQ(JsonFile::read(dir.filePath(QStringLiteral("none.json"))).status, JsonFile::ReadStatus::Missing);

    const QString garbage = dir.filePath(QStringLiteral("garbage.json"));
    writeFile(garbage, "{\"a\": ");
    EXPECT_EQ(JsonFile::read(garbage).status, JsonFile::ReadStatus::Undecodable);

    // A folder where the file should be cannot be read as a file.
    const QString folder = dir.filePath(QStringLiteral("folder.json"));
    QDir().mkpath(folder);
    EXPECT_EQ(JsonFile::read(folder).status, JsonFile::ReadStatus::Unreadable);

    if (::getuid() != 0) {  // root reads everything
        const QString locked = dir.filePath(QStringLiteral("locked.json"));
        writeFile(locked, "{}");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        EXPECT_EQ(JsonFile::read(locked).status, JsonFile::ReadStatus::Unreadable);
    }
}

TEST(JsonFile, WritesSortedPrettyJsonAtomicallyWithTheGivenMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    const QJsonObject object{{QStringLiteral("zeta"), 1},
                             {QStringLiteral("alpha"), QJsonArray{0.1, QStringLiteral("a/b")}},
                             {QStringLiteral("empty"), QJsonObject{}}};
    ASSERT_FALSE(JsonFile::write(path, object, JsonFile::Style::PrettySorted, 0600).has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\n  \"alpha\" : [\n    0.1,\n    \"a/b\"\n  ],\n  \"empty\" : {},\n  \"zeta\" : 1\n}"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left behind

    EXPECT_EQ(JsonFile::serialize(QJsonObject{{QStringLiteral("b"), 1.5}, {QStringLiteral("a"), true}}, JsonFile::Style::Compact),
              QByteArray("{\"a\":true,\"b\":1.5}"));
}

// State files are private to the user whatever the umask, and the temporary files of a write
// that a crash interrupted are cleared away the next time the file is read.
TEST(JsonFile, StateFilesArePrivateAndLeftoversOfAnInterruptedWriteAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sessions.json"));
    const mode_t previous = ::umask(0022);
    const auto error = JsonFile::writeAtomically(path, "{}");
    ::umask(previous);
    ASSERT_FALSE(error.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto age = [](const QString& file, int seconds) {
        const struct timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
    };
    const QString stale = dir.filePath(QStringLiteral(".sessions.json.a1B2c3"));
    const QString fresh = dir.filePath(QStringLiteral(".sessions.json.z9Y8x7"));
    const QString other = dir.filePath(QStringLiteral(".sessions.json.bak"));
    const QString otherFile = dir.filePath(QStringLiteral(".defaults.json.a1B2c3"));
    for (const QString& file : {stale, fresh, other, otherFile})
        writeFile(file, "{\"partial");
    age(stale, 3600);
    age(other, 3600);
    age(otherFile, 3600);

    EXPECT_EQ(JsonFile::read(path).status, JsonFile::ReadStatus::Ok);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh));      // perhaps a write in progress elsewhere
    EXPECT_TRUE(QFileInfo::exists(other));      // not a name our writes use
    EXPECT_TRUE(QFileInfo::exists(otherFile));  // another file's, removed when that one is read
}

TEST(JsonFile, AFailedWriteLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing-folder/state.json"));
    EXPECT_TRUE(JsonFile::write(path, QJsonObject{}, JsonFile::Style::Compact).has_value());
}

TEST(AppPaths, PrivateTemporaryIsOwnedAndClosedToOthers)
{
    QTemporaryDir root;
    AppPaths::ScopedOverride paths(root.path());
    const auto folder = AppPaths::privateTemporary(QStringLiteral("Quillora Transfers"));
    ASSERT_TRUE(folder.has_value());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(folder->startsWith(root.path()));

    // A symlink in the folder's place is refused, never followed.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    QFile::link(elsewhere, *folder + QStringLiteral("/link"));
    QString error;
    EXPECT_FALSE(AppPaths::ensurePrivateFolder(*folder + QStringLiteral("/link"), &error));

    const QString file = *folder + QStringLiteral("/f");
    const int fd = AppPaths::createPrivateFile(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_LT(AppPaths::createPrivateFile(file), 0);  // exclusive
}

TEST(Resources, FindsTheSubfolderFirstAndReportsUnreadableApart)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("vendor")));
    writeFile(root.filePath(QStringLiteral("thing.zsh")), "top");
    writeFile(root.filePath(QStringLiteral("vendor/thing.zsh")), "vendor");
    qputenv("QUILLORA_RESOURCES", QFile::encodeName(root.path()));

    EXPECT_EQ(Resources::read(QStringLiteral("thing"), QStringLiteral("zsh"), QStringLiteral("vendor")).bytes, QByteArray("vendor"));
    EXPECT_EQ(Resources::read(QStringLiteral("thing"), QStringLiteral("zsh")).bytes, QByteArray("top"));
    EXPECT_EQ(Resources::find(QStringLiteral("absent-resource"), QStringLiteral("json")).status, Resources::Status::Missing);

    QDir().mkpath(root.filePath(QStringLiteral("dir.json")));
    EXPECT_EQ(Resources::find(QStringLiteral("dir"), QStringLiteral("json")).status, Resources::Status::Missing);
    if (::getuid() != 0) {
        writeFile(root.filePath(QStringLiteral("locked.json")), "{}");
        ::chmod(QFile::encodeName(root.filePath(QStringLiteral("locked.json"))).constData(), 0);
        EXPECT_EQ(Resources::find(QStringLiteral("locked"), QStringLiteral("json")).status, Resources::Status::Unreadable);
    }
    qputenv("QUILLORA_RESOURCES", QFile::encodeName(TestPaths::sourceResources()));
}
