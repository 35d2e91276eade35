#include "Services/SearchQueryNormalizer.h"

#include "Services/SearchText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

QSet<QString> wordSet(const char* words)
{
    const QStringList list = QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// Tokens written as "text:weight text:weight".
QString describe(const NormalizedSearchQuery& query)
{
    QStringList parts;
    for (const SearchQueryToken& token : query.tokens)
        parts.append(QStringLiteral("%1:%2").arg(token.text).arg(token.weight));
    return parts.join(QLatin1Char(' '));
}

struct NormalizeCase {
    const char* name;
    const char* known;
    const char* query;
    const char* cleaned;
    const char* tokens;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, TurnsWordsIntoWeightedTerms)
{
    const NormalizeCase& c = GetParam();
    const SearchQueryNormalizer normalizer(wordSet(c.known));
    const NormalizedSearchQuery result = normalizer.normalize(QString::fromUtf8(c.query));
    EXPECT_EQ(result.cleanedText, QString::fromUtf8(c.cleaned));
    EXPECT_EQ(describe(result), QString::fromUtf8(c.tokens));
    QStringList texts;
    for (const SearchQueryToken& token : result.tokens) {
        texts.append(token.text);
        EXPECT_TRUE(token.expansions.isEmpty());
    }
    EXPECT_EQ(result.normalizedText, texts.join(QLatin1Char(' ')));
}

INSTANTIATE_TEST_SUITE_P(
    SearchQueryNormalizer, Normalize,
    ::testing::Values(
        NormalizeCase{"empty", "list", "", "", ""},
        NormalizeCase{"punctuation only", "list", "# ?!, -- ...", "", ""},
        NormalizeCase{"stopwords dropped", "list files", "# how do I list files", "how do i list files", "list:1 files:1"},
        NormalizeCase{"swap repaired", "remove folder", "# rmeove folder", "rmeove folder", "remove:0.8 folder:1"},
        NormalizeCase{"short unknown word kept", "git list", "# gitt", "gitt", "gitt:1"},
        NormalizeCase{"run-together words split", "list files", "# listfiles", "listfiles", "list:1 files:1"},
        NormalizeCase{"repeats dropped", "git", "# git git", "git git", "git:1"},
        NormalizeCase{"lone letter dropped, digit kept", "", "# 7 x", "7 x", "7:1"},
        NormalizeCase{"only lone letters fall back", "", "# x", "x", "x:1"},
        NormalizeCase{"fallback keeps repeats", "", "# x y x", "x y x", "x:1 y:1 x:1"},
        NormalizeCase{"apostrophe endings are stopwords", "up", "# what's up", "what s up", "up:1"},
        NormalizeCase{"stopwords only", "list", "# how do i do it", "how do i do it", ""},
        NormalizeCase{"known base form", "process tag", "# processes tags", "processes tags", "process:1 tag:1"},
        NormalizeCase{"base must be known", "list", "# procs", "procs", "procs:1"},
        NormalizeCase{"stem then repeat", "tag", "# tag tags", "tag tags", "tag:1"},
        NormalizeCase{"upper case and symbols", "disk usage", "# DISK-usage!", "disk usage", "disk:1 usage:1"},
        NormalizeCase{"repaired word keeps first weight", "remove", "# remove rmeove", "remove rmeove", "remove:1"},
        NormalizeCase{"two repairs needed: kept whole", "list files", "# lsitfils", "lsitfils", "lsitfils:1"},
        NormalizeCase{"unknown piece of two: kept whole", "list files", "# listxxfiles", "listxxfiles", "listxxfiles:1"},
        NormalizeCase{"one repaired piece", "list files", "# listfils", "listfils", "list:1 files:0.8"},
        NormalizeCase{"unicode letters and marks", "", "# Café naïve", "café naïve", "café:1 naïve:1"}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) {
        return QString::fromUtf8(info.param.name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")).toStdString();
    });

TEST(SearchQueryNormalizer, StemmedTriesTheSuffixesInOrder)
{
    const SearchQueryNormalizer normalizer(wordSet("process processe tag build buil ed"));
    EXPECT_EQ(normalizer.stemmed(QStringLiteral("processes")), QStringLiteral("process"));  // "es" before "s"
    EXPECT_EQ(normalizer.stemmed(QStringLiteral("tags")), QStringLiteral("tag"));
    EXPECT_EQ(normalizer.stemmed(QStringLiteral("building")), QStringLiteral("build"));
    EXPECT_EQ(normalizer.stemmed(QStringLiteral("eds")), QStringLiteral("eds"));           // base of 2 characters
    EXPECT_EQ(normalizer.stemmed(QStringLiteral("unknowns")), QStringLiteral("unknowns"));
}

TEST(SearchQueryNormalizer, OneEditRules)
{
    const struct {
        const char* a;
        const char* b;
        bool within;
    } cases[] = {
        {"remove", "remove", true},  {"remove", "rmeove", true},  {"remove", "remov", true},   {"remove", "removed", true},
        {"remove", "remeve", true},  {"remove", "xemove", true},  {"remove", "ermove", true},  {"abc", "cba", false},
        {"remove", "rmeovf", false}, {"remove", "remo", false},   {"ab", "", false},           {"a", "", true},
        {"", "", true},              {"abab", "baba", false},     {"caf\xC3\xA9", "cafe\xCC\x81", true},
        {"caf\xC3\xA9", "cafx", true},                            // é (one character) against x
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchQueryNormalizer::isWithinOneEdit(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.within) << c.a << " / " << c.b;
        EXPECT_EQ(SearchQueryNormalizer::isWithinOneEdit(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.within) << c.b << " / " << c.a;
    }
    EXPECT_TRUE(SearchQueryNormalizer::isSubsequence(QStringLiteral("rmve"), QStringLiteral("remove")));
    EXPECT_TRUE(SearchQueryNormalizer::isSubsequence(QString(), QStringLiteral("x")));
    EXPECT_FALSE(SearchQueryNormalizer::isSubsequence(QStringLiteral("rmeove"), QStringLiteral("remove")));
}

TEST(SearchQueryNormalizer, ClosestWordPrefersALeftOutLetterThenShorterThenSmaller)
{
    const struct {
        const char* known;
        const char* word;
        const char* closest;  // nullptr: none
    } cases[] = {
        {"remove folder", "rmeove", "remove"},
        {"stash stat", "stas", "stash"},       // both one edit; "stas" is a subsequence of "stash" only
        {"abce abcde", "abcd", "abcde"},       // the left-out letter wins over the shorter word
        {"cat bat", "dat", "bat"},             // a different first letter by substitution; smaller wins
        {"list", "lst", "list"},
        {"list", "ilst", "list"},              // a swap of the first two letters
        {"xlist", "list", nullptr},            // a different first letter is never inserted
        {"ist", "list", nullptr},              // nor deleted
        {"folder", "rmeove", nullptr},
    };
    for (const auto& c : cases) {
        const SearchQueryNormalizer normalizer(wordSet(c.known));
        const auto closest = normalizer.closestWord(QString::fromUtf8(c.word));
        if (c.closest == nullptr)
            EXPECT_FALSE(closest.has_value()) << c.word << " -> " << closest->toStdString();
        else
            EXPECT_EQ(closest, QString::fromUtf8(c.closest)) << c.word;
    }
}

TEST(SearchQueryNormalizer, SegmentSplitsOnlyIntoKnownOrOnceRepairedPieces)
{
    using Pieces = QList<SearchQueryNormalizer::Piece>;
    const SearchQueryNormalizer normalizer(wordSet("list files show all git log status disk"));
    const auto split = [&](const char* word) { return normalizer.segment(QString::fromUtf8(word)); };

    EXPECT_EQ(split("listfiles"), (Pieces{{QStringLiteral("list"), 1.0}, {QStringLiteral("files"), 1.0}}));
    EXPECT_EQ(split("gitlogstatus"), (Pieces{{QStringLiteral("git"), 1.0}, {QStringLiteral("log"), 1.0}, {QStringLiteral("status"), 1.0}}));
    EXPECT_EQ(split("listfils"), (Pieces{{QStringLiteral("list"), 1.0}, {QStringLiteral("files"), 0.8}}));
    EXPECT_FALSE(split("lsitfils"));               // two repairs
    EXPECT_FALSE(split("listfilse"));              // an unknown piece of 5 is never taken whole
    EXPECT_FALSE(split("listxfiles"));             // an unknown piece of one character
    EXPECT_FALSE(split("list"));                   // one piece
    EXPECT_FALSE(split("gitgitgitgitgit"));        // five pieces
    EXPECT_FALSE(split("git"));                    // too short
    EXPECT_FALSE(split("listfileslistfileslistfileslistfi"));  // 33 characters
}

TEST(SearchQueryNormalizer, TablesAreTheDocumentedSizes)
{
    EXPECT_EQ(SearchQueryNormalizer::stopwords().size(), 46);
    EXPECT_EQ(SearchQueryNormalizer::commonWords().size(), 730);
    static const QRegularExpression shape(QStringLiteral("^[a-z]{2,12}$"));
    for (const QString& word : SearchQueryNormalizer::commonWords())
        EXPECT_TRUE(shape.match(word).hasMatch()) << word.toStdString();
    for (const char* word : {"how", "whats", "s", "t", "show", "command", "am", "then"})
        EXPECT_TRUE(SearchQueryNormalizer::stopwords().contains(QString::fromLatin1(word))) << word;
    for (const char* word : {"about", "zone", "kubernetes", "worktree", "command", "throttling"})
        EXPECT_TRUE(SearchQueryNormalizer::commonWords().contains(QString::fromLatin1(word))) << word;
}

TEST(SearchText, CleaningLowerCasingAndOrder)
{
    EXPECT_EQ(SearchText::cleanedWords(QStringLiteral("what's up?")), (QStringList{QStringLiteral("what"), QStringLiteral("s"), QStringLiteral("up")}));
    EXPECT_EQ(SearchText::cleanedWords(QString::fromUtf8("bzip2\t½ x²-y")), (QStringList{QStringLiteral("bzip2"), QString::fromUtf8("½"), QString::fromUtf8("x²"), QStringLiteral("y")}));
    EXPECT_EQ(SearchText::lowercased(QString::fromUtf8("İSTANBUL")), QString::fromUtf8("i̇stanbul"));  // full mapping
    EXPECT_TRUE(SearchText::isNumber(u"7"));
    EXPECT_TRUE(SearchText::isNumber(u"½"));
    EXPECT_FALSE(SearchText::isNumber(u"x"));
    EXPECT_TRUE(SearchText::isSingleNonNumber(QStringLiteral("x")));
    EXPECT_TRUE(SearchText::isSingleNonNumber(QString::fromUtf8("e\xCC\x81")));  // one character of two scalars
    EXPECT_FALSE(SearchText::isSingleNonNumber(QStringLiteral("7")));
    EXPECT_FALSE(SearchText::isSingleNonNumber(QStringLiteral("xy")));
    // Code-point order puts a character beyond the BMP after U+FFFD; UTF-16 order would not.
    EXPECT_TRUE(SearchText::codePointLess(QString::fromUtf8("\xEF\xBF\xBD"), QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_TRUE(SearchText::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(SearchText::codePointLess(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_TRUE(SearchText::containsWholeWords(QStringLiteral("list all files"), QStringLiteral("all files")));
    EXPECT_FALSE(SearchText::containsWholeWords(QStringLiteral("list all files"), QStringLiteral("all file")));
}

} // namespace
