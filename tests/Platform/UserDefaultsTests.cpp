#include "Platform/JsonDefaultsStore.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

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

TEST(JsonDefaultsStore, ACorruptFileReadsAsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    UserDefaults defaults(std::make_unique<JsonDefaultsStore>(path));
    EXPECT_FALSE(defaults.contains(QStringLiteral("anything")));
}
