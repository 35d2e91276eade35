#include "Platform/JsonDefaultsStore.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(UserDefaults, AValueOfAnotherTypeReadsAsAbsent)
{
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    defaults.setString(QStringLiteral("flag"), QStringLiteral("true"));
    defaults.setBool(QStringLiteral("on"), true);
    defaults.setInteger(QStringLiteral("count"), 3);

    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(defaults.stringValue(QStringLiteral("on")).has_value());
    EXPECT_FALSE(defaults.integerValue(QStringLiteral("on")).has_value());
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("missing")).has_value());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("on")), true);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("count")), 3.0);  // integers widen to doubles
}

TEST(UserDefaults, ChangesAreWrittenBackAndAnnounced)
{
    auto store = std::make_unique<MemoryDefaultsStore>();
    MemoryDefaultsStore* raw = store.get();
    UserDefaults defaults(std::move(store));
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);

    defaults.setDouble(QStringLiteral("size"), 13.5);
    defaults.setDouble(QStringLiteral("size"), 13.5);  // unchanged: no write, no signal
    defaults.remove(QStringLiteral("size"));

    EXPECT_EQ(raw->saveCount(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(raw->saved().contains(QStringLiteral("size")));
}

TEST(JsonDefaultsStore, EveryTypeSurvivesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QDateTime date(QDate(2026, 3, 1), QTime(10, 0, 5), Qt::UTC);
    {
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
        defaults.setBool(QStringLiteral("b"), false);
        defaults.setInteger(QStringLiteral("i"), 1ll << 40);
        defaults.setDouble(QStringLiteral("d"), 0.1);
        defaults.setDouble(QStringLiteral("whole"), 12.0);
        defaults.setString(QStringLiteral("s"), QStringLiteral("héllo"));
        defaults.setData(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
        defaults.setDate(QStringLiteral("date"), date);
        defaults.setArray(QStringLiteral("a"), {QVariant(true), QVariant(QStringLiteral("x"))});
        defaults.setDictionary(QStringLiteral("m"), {{QStringLiteral("k"), QVariant::fromValue<qint64>(7)}});
    }
    UserDefaults reread(std::make_unique<JsonDefaultsStore>(path));
    EXPECT_EQ(reread.boolValue(QStringLiteral("b")), false);
    EXPECT_EQ(reread.integerValue(QStringLiteral("i")), 1ll << 40);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("d")), 0.1);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("whole")), 12.0);
    EXPECT_FALSE(reread.integerValue(QStringLiteral("whole")).has_value());  // a double stays a double
    EXPECT_EQ(reread.stringValue(QStringLiteral("s")), QStringLiteral("héllo"));
    EXPECT_EQ(reread.dataValue(QStringLiteral("data")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reread.dateValue(QStringLiteral("date")), date);
    const QVariantList array = reread.arrayValue(QStringLiteral("a")).value();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].typeId(), QMetaType::Bool);
    EXPECT_EQ(reread.dictionaryValue(QStringLiteral("m")).value().value(QStringLiteral("k")).toLongLong(), 7);
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A file that is not a settings file is moved aside, whole, and a fresh one takes its place.
TEST(JsonDefaultsStore, AnUndecodableFileIsMovedAsideAndAFreshOneStarted)
{
    const QByteArray contents[] = {"{ not json", "{\"values\": {\"a\": {\"type\": \"bool\", \"va", "\x89PNG\r\n\x1a\n\0\0",
                                   "[1, 2, 3]", "{\"values\": 7}"};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        writeBytes(path, content);
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
        EXPECT_FALSE(defaults.contains(QStringLiteral("anything")));
        defaults.setBool(QStringLiteral("fresh"), true);

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^defaults\\.json\\.corrupt-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"))
                        .match(aside.first()).hasMatch()) << aside.first().toStdString();
        EXPECT_EQ(readBytes(dir.filePath(aside.first())), content);
        UserDefaults reread(std::make_unique<JsonDefaultsStore>(path));
        EXPECT_EQ(reread.boolValue(QStringLiteral("fresh")), true);
    }

    // A second bad file in the same second gets the next number, never replacing the first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    writeBytes(path, "garbage one");
    JsonDefaultsStore(path).load();
    writeBytes(path, "garbage two");
    JsonDefaultsStore(path).load();
    QStringList aside = QDir(dir.path()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files, QDir::Name);
    ASSERT_GE(aside.size(), 2);
    QStringList kept;
    for (const QString& name : aside)
        kept << QString::fromLatin1(readBytes(dir.filePath(name)));
    EXPECT_TRUE(kept.contains(QStringLiteral("garbage one")));
    EXPECT_TRUE(kept.contains(QStringLiteral("garbage two")));
}

// A file that cannot be read is left alone for the whole run.
TEST(JsonDefaultsStore, AnUnreadableFileIsKeptAndNotWrittenDuringTheRun)
{
    QTemporaryDir dir;
    // A folder where the file should be cannot be read, even by root.
    const QString folderPath = dir.filePath(QStringLiteral("folder/defaults.json"));
    QDir().mkpath(folderPath);
    {
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(folderPath));
        defaults.setBool(QStringLiteral("changed"), true);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("changed")), true);  // in memory for this run
    }
    EXPECT_TRUE(QFileInfo(folderPath).isDir());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).entryList({QStringLiteral("defaults.json.*")}).isEmpty());

    if (::getuid() != 0) {  // root reads everything
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        const QByteArray original = "{\"values\":{\"x\":{\"type\":\"bool\",\"value\":true}},\"version\":1}";
        writeBytes(path, original);
        ::chmod(QFile::encodeName(path).constData(), 0);
        {
            UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
            defaults.setBool(QStringLiteral("changed"), true);
        }
        ::chmod(QFile::encodeName(path).constData(), 0600);
        EXPECT_EQ(readBytes(path), original);
    }
}

// One entry that cannot be read takes its default but stays in the file for a later version.
TEST(JsonDefaultsStore, AnUnreadableValueIsKeptInTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    writeBytes(path, "{\"values\": {\"wrong\": {\"type\": \"bool\", \"value\": \"yes\"}, \"future\": {\"type\": \"colour\", \"value\": 1},"
                     " \"size\": {\"type\": \"double\", \"value\": 14}}, \"version\": 1}");
    {
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
        EXPECT_FALSE(defaults.contains(QStringLiteral("wrong")));
        EXPECT_EQ(defaults.doubleValue(QStringLiteral("size")), 14.0);
        defaults.setBool(QStringLiteral("other"), true);
    }
    const QJsonObject values = QJsonDocument::fromJson(readBytes(path)).object().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("wrong")).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("yes"));
    EXPECT_EQ(values.value(QStringLiteral("future")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("colour"));
    EXPECT_TRUE(values.contains(QStringLiteral("other")));
    EXPECT_TRUE(values.contains(QStringLiteral("size")));

    // Writing the setting anew replaces the unreadable entry.
    {
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
        defaults.setBool(QStringLiteral("wrong"), false);
    }
    UserDefaults reread(std::make_unique<JsonDefaultsStore>(path));
    EXPECT_EQ(reread.boolValue(QStringLiteral("wrong")), false);
}

// A settings file that is a link to a file kept elsewhere stays a link; its target changes.
TEST(JsonDefaultsStore, ASymbolicLinkIsWrittenThrough)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("dotfiles")));
    const QString target = dir.filePath(QStringLiteral("dotfiles/defaults.json"));
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    writeBytes(target, "{\"values\": {\"kept\": {\"type\": \"integer\", \"value\": 5}}, \"version\": 1}");
    ASSERT_TRUE(QFile::link(target, path));
    {
        UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
        EXPECT_EQ(defaults.integerValue(QStringLiteral("kept")), 5);
        defaults.setInteger(QStringLiteral("added"), 6);
    }
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    UserDefaults reread(std::make_unique<JsonDefaultsStore>(target));
    EXPECT_EQ(reread.integerValue(QStringLiteral("kept")), 5);
    EXPECT_EQ(reread.integerValue(QStringLiteral("added")), 6);
}
