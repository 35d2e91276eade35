#include "Models/TerminalSession.h"
#include "Services/SessionPersistence.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(4, 58, 38), Qt::UTC);
const QUuid kFirst(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kSecond(QStringLiteral("0f3c2d1e-4b5a-4c6d-8e7f-9a0b1c2d3e4f"));

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file with one record, whose keys are given in `recordBody`.
QByteArray fileWithRecord(const QByteArray& recordBody)
{
    return "{\"sessions\": [{" + recordBody + "}]}";
}

const QByteArray kValidRecordKeys =
    R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/", "sortIndex": 0)";

class SessionPersistenceTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("sessions.json")); }
    QStringList folderEntries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SessionPersistenceTest, WritesTheListFileByteForByte)
{
    TerminalSession pinned({.id = kFirst,
                            .name = QStringLiteral("Terminal 1"),
                            .currentDirectory = QStringLiteral("/home/me/project"),
                            .createdAt = kNow,
                            .codebaseRoot = SessionCodebaseRoot{QStringLiteral("/home/me/project"), QByteArray("bookmark\x01")},
                            .expandedCodebaseRelativePaths = {QStringLiteral("src/b"), QStringLiteral("src/a")}});
    pinned.setNameLockedByUser(true);
    pinned.setName(QStringLiteral("renamed, not remote"));
    pinned.setNameBeforeRemote(QStringLiteral("ignored while not remote"));

    // Took the remote destination's name automatically: stored under its earlier name.
    TerminalSession remote({.id = kSecond,
                            .name = QStringLiteral("build"),
                            .currentDirectory = QStringLiteral("/tmp"),
                            .createdAt = kNow,
                            .codebaseRoot = SessionCodebaseRoot{QStringLiteral("/srv/site"), std::nullopt},
                            .prefersCodebaseExpanded = false});
    remote.setSSH(true);
    remote.setNameBeforeRemote(QStringLiteral("Terminal 2"));

    SessionPersistenceSnapshot snapshot;
    snapshot.selectedSessionID = kSecond;
    snapshot.sessions = {TerminalSessionRecord::make(pinned, 0, std::nullopt),
                         TerminalSessionRecord::make(remote, 1, TerminalSessionRecord::RemoteLaunch{
                                                                    QStringLiteral("build"), QStringLiteral("ssh build")})};
    ASSERT_FALSE(SessionPersistence::save(snapshot, path()));

    EXPECT_EQ(readAll(path()), QByteArray(R"({
  "selectedSessionID" : "0F3C2D1E-4B5A-4C6D-8E7F-9A0B1C2D3E4F",
  "sessions" : [
    {
      "codebaseRootBookmarkData" : "Ym9va21hcmsB",
      "codebaseRootPath" : "/home/me/project",
      "currentDirectoryPath" : "/home/me/project",
      "expandedCodebaseRelativePaths" : [
        "src/a",
        "src/b"
      ],
      "id" : "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
      "name" : "renamed, not remote",
      "nameLockedByUser" : true,
      "prefersCodebaseExpanded" : true,
      "sortIndex" : 0
    },
    {
      "codebaseRootPath" : "/srv/site",
      "currentDirectoryPath" : "/tmp",
      "expandedCodebaseRelativePaths" : [],
      "id" : "0F3C2D1E-4B5A-4C6D-8E7F-9A0B1C2D3E4F",
      "name" : "Terminal 2",
      "nameLockedByUser" : false,
      "prefersCodebaseExpanded" : false,
      "remoteDisplayName" : "build",
      "remoteLaunchCommand" : "ssh build",
      "sortIndex" : 1
    }
  ]
})"));

    const auto loaded = SessionPersistence::load(path(), kNow);
    ASSERT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::Loaded);
    EXPECT_EQ(loaded.snapshot, snapshot);
    EXPECT_EQ(loaded.snapshot.sessions.at(0).codebaseRoot(), pinned.codebaseRoot());
    EXPECT_FALSE(loaded.mustNotOverwrite());

    // Without a selection the key is left out entirely.
    ASSERT_FALSE(SessionPersistence::save(SessionPersistenceSnapshot{}, path()));
    EXPECT_EQ(readAll(path()), QByteArray("{\n  \"sessions\" : []\n}"));
}

TEST_F(SessionPersistenceTest, ReadsRecordsInSortIndexOrderWithDefaultsAndSafePaths)
{
    writeFile(path(), R"({
      "selectedSessionID": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
      "unknownKey": 1,
      "sessions": [
        {"id": "00000000-0000-0000-0000-000000000005", "name": "five", "currentDirectoryPath": "/5", "sortIndex": 5},
        {"id": "00000000-0000-0000-0000-00000000002A", "name": "two a", "currentDirectoryPath": "/2", "sortIndex": 2,
         "expandedCodebaseRelativePaths": ["src", "src", "/etc", "a/../b", "", "docs//guide", "..x"],
         "codebaseRootPath": null, "remoteDisplayName": null, "extra": {"nested": true}},
        {"id": "00000000-0000-0000-0000-00000000002B", "name": "two b", "currentDirectoryPath": "/2", "sortIndex": 2.0,
         "prefersCodebaseExpanded": false, "nameLockedByUser": true, "remoteLaunchCommand": "ssh host"},
        {"id": "00000000-0000-0000-0000-000000000009", "name": "nine", "currentDirectoryPath": "/9", "sortIndex": 9}
      ]})");

    const auto loaded = SessionPersistence::load(path(), kNow);
    ASSERT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::Loaded);
    EXPECT_EQ(loaded.snapshot.selectedSessionID, kFirst);
    QStringList names;
    for (const auto& record : loaded.snapshot.sessions)
        names.append(record.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("two a"), QStringLiteral("two b"), QStringLiteral("five"), QStringLiteral("nine")}));

    const TerminalSessionRecord& twoA = loaded.snapshot.sessions.at(0);
    EXPECT_EQ(twoA.expandedCodebaseRelativePaths, (QStringList{QStringLiteral("..x"), QStringLiteral("docs//guide"), QStringLiteral("src")}));
    EXPECT_TRUE(twoA.prefersCodebaseExpanded);
    EXPECT_FALSE(twoA.nameLockedByUser);
    EXPECT_FALSE(twoA.codebaseRoot());
    EXPECT_FALSE(twoA.remoteDisplayName);

    const TerminalSessionRecord& twoB = loaded.snapshot.sessions.at(1);
    EXPECT_FALSE(twoB.prefersCodebaseExpanded);
    EXPECT_TRUE(twoB.nameLockedByUser);
    EXPECT_EQ(twoB.remoteLaunchCommand, QStringLiteral("ssh host"));
    EXPECT_FALSE(twoB.remoteDisplayName);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("sessions.json")});
}

TEST_F(SessionPersistenceTest, QuarantinesFilesThatDoNotDecode)
{
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"not JSON", "{\"sessions\": ["},
        {"a top-level array", "[]"},
        {"no sessions key", "{}"},
        {"sessions of the wrong type", "{\"sessions\": {}}"},
        {"a record that is not an object", "{\"sessions\": [1]}"},
        {"no sortIndex", fileWithRecord(R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/")")},
        {"a fractional sortIndex", fileWithRecord(R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/", "sortIndex": 1.5)")},
        {"an id that is no UUID", fileWithRecord(R"("id": "session-1", "name": "a", "currentDirectoryPath": "/", "sortIndex": 0)")},
        {"a numeric name", fileWithRecord(R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": 7, "currentDirectoryPath": "/", "sortIndex": 0)")},
        {"a null required key", fileWithRecord(R"("id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": null, "currentDirectoryPath": "/", "sortIndex": 0)")},
        {"a text flag", fileWithRecord(kValidRecordKeys + R"(, "prefersCodebaseExpanded": "yes")")},
        {"a number in the expanded paths", fileWithRecord(kValidRecordKeys + R"(, "expandedCodebaseRelativePaths": ["a", 2])")},
        {"bookmark bytes that are not Base64", fileWithRecord(kValidRecordKeys + R"(, "codebaseRootBookmarkData": "not base64!")")},
        {"a selection that is no UUID", "{\"selectedSessionID\": 3, \"sessions\": []}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(), c.content);
        LogCapture log;
        const auto loaded = SessionPersistence::load(path(), kNow);
        EXPECT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::Quarantined);
        EXPECT_FALSE(loaded.mustNotOverwrite());
        EXPECT_TRUE(loaded.snapshot.sessions.isEmpty());
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(loaded.quarantinedTo, path() + QStringLiteral(".corrupt-2026-12-15T04-58-38Z"));
        EXPECT_EQ(readAll(loaded.quarantinedTo), c.content);
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to load sessions (corrupt?): ")));
        EXPECT_TRUE(log.contains(QStringLiteral("Quarantined corrupt sessions file to ")));
        QFile::remove(loaded.quarantinedTo);
    }
}

TEST_F(SessionPersistenceTest, QuarantinesWithinOneSecondUnderNumberedNames)
{
    const QString stamped = path() + QStringLiteral(".corrupt-2026-12-15T04-58-38Z");
    for (const QByteArray content : {"first", "second", "third"}) {
        writeFile(path(), content);
        ASSERT_EQ(SessionPersistence::load(path(), kNow).outcome, SessionPersistence::LoadOutcome::Quarantined);
    }
    EXPECT_EQ(readAll(stamped), QByteArray("first"));
    EXPECT_EQ(readAll(stamped + QStringLiteral("-1")), QByteArray("second"));
    EXPECT_EQ(readAll(stamped + QStringLiteral("-2")), QByteArray("third"));
}

TEST_F(SessionPersistenceTest, KeepsAFileItCannotReadAndFlagsIt)
{
    // A folder in the file's place cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(path()));
    LogCapture log;
    const auto folder = SessionPersistence::load(path(), kNow);
    EXPECT_EQ(folder.outcome, SessionPersistence::LoadOutcome::KeptUnreadable);
    EXPECT_TRUE(folder.mustNotOverwrite());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to load sessions (corrupt?): ")));
    ASSERT_TRUE(QDir(path()).removeRecursively());

    if (::getuid() == 0)
        return;  // root reads files whatever their mode
    writeFile(path(), "{\"sessions\": []}");
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions()));
    const auto locked = SessionPersistence::load(path(), kNow);
    EXPECT_EQ(locked.outcome, SessionPersistence::LoadOutcome::KeptUnreadable);
    EXPECT_TRUE(locked.mustNotOverwrite());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("sessions.json")});
}

TEST_F(SessionPersistenceTest, KeepsAFileItCannotMoveAsideAndFlagsIt)
{
    // The quarantine name would be longer than a file name may be.
    const QString longName = m_dir.filePath(QString(240, QLatin1Char('s')) + QStringLiteral(".json"));
    writeFile(longName, "not json");
    LogCapture log;
    const auto loaded = SessionPersistence::load(longName, kNow);
    EXPECT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::KeptUnmovable);
    EXPECT_TRUE(loaded.mustNotOverwrite());
    EXPECT_EQ(readAll(longName), QByteArray("not json"));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to quarantine corrupt sessions file: ")));
}

TEST_F(SessionPersistenceTest, MissingFileRestoresNothingAndFailedWritesAreLogged)
{
    LogCapture log;
    const auto missing = SessionPersistence::load(path(), kNow);
    EXPECT_EQ(missing.outcome, SessionPersistence::LoadOutcome::Missing);
    EXPECT_FALSE(missing.mustNotOverwrite());
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_TRUE(SessionPersistence::save(SessionPersistenceSnapshot{}, m_dir.filePath(QStringLiteral("gone/sessions.json"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to persist sessions: ")));
}

// A name of megabytes (as only a hand-made file holds) is cut to what the name field takes,
// on reading and on writing, with a log line; the rest of the file restores as usual.
TEST_F(SessionPersistenceTest, CutsOverLongNamesToTheNameFieldsLength)
{
    const QString huge(5 * 1024 * 1024, QLatin1Char('n'));
    writeFile(path(), "{\"sessions\": [{\"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\", \"name\": \"" + huge.toLatin1()
                          + "\", \"currentDirectoryPath\": \"/\", \"sortIndex\": 0}, {" + QByteArray(kValidRecordKeys).replace("E621E1F8", "F621E1F8")
                          + "}]}");
    LogCapture log;
    const auto loaded = SessionPersistence::load(path(), kNow);
    ASSERT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::Loaded);
    ASSERT_EQ(loaded.snapshot.sessions.size(), 2);
    EXPECT_EQ(loaded.snapshot.sessions[0].name.size(), SessionPersistence::maximumNameLength);
    EXPECT_EQ(loaded.snapshot.sessions[1].name, QStringLiteral("a"));
    EXPECT_TRUE(log.contains(QStringLiteral("A stored session name of 5242880 characters was cut to 32767")));

    // A surrogate pair at the cut is not split; and the writer cuts too.
    const QString emoji = QString(SessionPersistence::maximumNameLength - 1, QLatin1Char('e')) + QStringLiteral("\U0001F600tail");
    EXPECT_EQ(SessionPersistence::cappedName(emoji).size(), SessionPersistence::maximumNameLength - 1);
    SessionPersistenceSnapshot snapshot;
    TerminalSessionRecord record;
    record.id = kFirst;
    record.name = huge;
    record.currentDirectoryPath = QStringLiteral("/");
    snapshot.sessions.append(record);
    EXPECT_LT(SessionPersistence::encode(snapshot).size(), 40000);
}

// The session list holds names taken from typed commands and folders: it is private to the
// user whatever the umask.
TEST_F(SessionPersistenceTest, TheListFileIsPrivateToTheUser)
{
    const mode_t previous = ::umask(0022);
    const auto error = SessionPersistence::save(SessionPersistenceSnapshot{}, path());
    ::umask(previous);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                                 | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// A user who keeps the list elsewhere (a synchronised folder) links sessions.json to it: a save
// replaces the linked file atomically and the links stay, however many there are, also when
// the file does not exist yet.
TEST_F(SessionPersistenceTest, ALinkedListFileKeepsItsLinks)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("synced")));
    const QString real = m_dir.filePath(QStringLiteral("synced/list.json"));
    writeFile(real, "{\"sessions\": []}");
    // sessions.json -> synced/middle.json -> list.json, both relative.
    ASSERT_EQ(::symlink("list.json", QFile::encodeName(m_dir.filePath(QStringLiteral("synced/middle.json"))).constData()), 0);
    ASSERT_EQ(::symlink("synced/middle.json", QFile::encodeName(path()).constData()), 0);
    EXPECT_EQ(SessionPersistence::writeTarget(path()), real);

    SessionPersistenceSnapshot snapshot;
    TerminalSessionRecord record;
    record.id = kFirst;
    record.name = QStringLiteral("kept");
    record.currentDirectoryPath = QStringLiteral("/");
    snapshot.sessions.append(record);
    LogCapture log;
    ASSERT_FALSE(SessionPersistence::save(snapshot, path()).has_value());
    EXPECT_EQ(QFile::symLinkTarget(path()), m_dir.filePath(QStringLiteral("synced/middle.json")));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("synced/middle.json"))).isSymLink());
    EXPECT_EQ(readAll(real), SessionPersistence::encode(snapshot));
    EXPECT_EQ(QFileInfo(real).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("synced"))).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"list.json", "middle.json"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("is a link: the session list is written to the file it leads to")).size(), 1);
    ASSERT_FALSE(SessionPersistence::save(snapshot, path()).has_value());
    EXPECT_EQ(log.lines().filter(QStringLiteral("is a link")).size(), 1) << "said once per run";

    const auto loaded = SessionPersistence::load(path(), kNow);
    ASSERT_EQ(loaded.outcome, SessionPersistence::LoadOutcome::Loaded);
    EXPECT_EQ(loaded.snapshot.sessions.value(0).name, QStringLiteral("kept"));

    // A link to a file that is not there yet: the file is made where the link points.
    const QString other = m_dir.filePath(QStringLiteral("other.json"));
    const QString pending = m_dir.filePath(QStringLiteral("synced/later.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(pending).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_FALSE(SessionPersistence::save(snapshot, other).has_value());
    EXPECT_TRUE(QFileInfo(other).isSymLink());
    EXPECT_EQ(readAll(pending), SessionPersistence::encode(snapshot));
}
