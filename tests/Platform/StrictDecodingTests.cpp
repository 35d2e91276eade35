#include "Platform/Base64.h"
#include "Platform/Iso8601.h"
#include "Platform/PercentEncoding.h"
#include "Platform/StrictInteger.h"
#include "Platform/UuidText.h"

#include <gtest/gtest.h>

TEST(PercentEncoding, DecodesOnlyWellFormedUtf8)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%C3%9F", "\xC3\x9F"},     // ß
        {"%4", "%4"},               // one digit only
        {"%", "%"},
        {"%zz", "%zz"},
        {"ok%2", "ok%2"},
        {"%FF", "%FF"},             // not UTF-8
        {"%C3", "%C3"},             // truncated sequence
        {"100%25", "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncoding::decodeOrKeep(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    EXPECT_FALSE(PercentEncoding::decode(QStringLiteral("%4")).has_value());
}

TEST(PercentEncoding, EncodesEverythingOutsideTheUnreservedSet)
{
    EXPECT_EQ(PercentEncoding::encode("ls -la ~/src/a_b.c"), QByteArray("ls%20-la%20~/src/a_b.c"));
    EXPECT_EQ(PercentEncoding::encode("\x1b;%\n"), QByteArray("%1B%3B%25%0A"));
    const QByteArray raw = "caf\xC3\xA9 \x01\x7f";
    EXPECT_EQ(PercentEncoding::decode(QString::fromLatin1(PercentEncoding::encode(raw))).value().toUtf8(), raw);
}

TEST(Base64, RejectsAnythingNotStrictlyValid)
{
    EXPECT_EQ(Base64::decode("aGVsbG8=").value(), QByteArray("hello"));
    EXPECT_EQ(Base64::decode("").value(), QByteArray());
    for (const char* bad : {"aGVsbG8", "aGVs bG8=", "aGVsbG8*", "aGV=bG8=", "aGVsbG===", "aG\nVsbG8="})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
}

TEST(UuidText, WritesUpperCaseAndReadsEitherCase)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(UuidText::format(uuid), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(UuidText::parse(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")), uuid);
    EXPECT_EQ(UuidText::parse(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), uuid);
    for (const char* bad : {"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}", "e621e1f8c36c495a93fc0c247a3e6e5f", "nope",
                            "g621e1f8-c36c-495a-93fc-0c247a3e6e5f"})
        EXPECT_FALSE(UuidText::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Iso8601, FormatsUtcWithoutFractionsAndParsesOffsets)
{
    const QDateTime t(QDate(2026, 12, 15), QTime(4, 58, 38, 250), Qt::UTC);
    EXPECT_EQ(Iso8601::format(t), QStringLiteral("2026-12-15T04:58:38Z"));
    EXPECT_EQ(Iso8601::fileStamp(t), QStringLiteral("2026-12-15T04-58-38Z"));
    EXPECT_EQ(Iso8601::parse(QStringLiteral("2026-12-15T06:58:38+02:00")).value(),
              QDateTime(QDate(2026, 12, 15), QTime(4, 58, 38), Qt::UTC));
    EXPECT_FALSE(Iso8601::parse(QStringLiteral("2026-13-15T04:58:38Z")).has_value());
    EXPECT_FALSE(Iso8601::parse(QStringLiteral("yesterday")).has_value());
}

TEST(StrictInteger, AcceptsOnlyASignAndDigitsWithinRange)
{
    struct Case {
        const char* text;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"0", 0}, {"+7", 7}, {"-12", -12}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"-2147483648", -2147483648ll}, {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"١٢", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrictInteger::parse(QString::fromUtf8(c.text), -2147483648ll, 2147483647), c.expected) << c.text;
    EXPECT_EQ(StrictInteger::parse(u"-9223372036854775808", std::numeric_limits<qint64>::min(), 0),
              std::numeric_limits<qint64>::min());
}
