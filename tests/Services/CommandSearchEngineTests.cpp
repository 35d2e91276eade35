#include "Services/CommandSearchEngine.h"

#include "CommandSearchFixtures.h"
#include "Services/CommandDescriptionService.h"
#include "Services/CommandRecipeService.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CommandSearchFixtures;
using Kind = SearchResult::SearchMatchType;

namespace {

// A small world of descriptions, recipes and vocabulary for one engine.
struct World {
    CommandDescriptionService descriptions;
    CommandRecipeService recipes;
    CommandSearchEngine engine;

    World(const char* commandEntries, const char* recipeEntries, const Resources::Contents& vocabularySource)
        : descriptions(commands(commandEntries))
        , recipes(CommandSearchFixtures::recipes(recipeEntries))
        , engine(descriptions, recipes, vocabularySource)
    {
    }
};

const char* const lsAndDu = R"(
    {"name": "ls", "description": "list directory contents"},
    {"name": "du", "description": "estimate file space usage"}
)";

struct Expected {
    const char* name;
    double score;
    Kind kind;
};

void expectResults(const QList<SearchResult>& results, const std::vector<Expected>& expected, const char* query)
{
    ASSERT_EQ(results.size(), qsizetype(expected.size())) << query;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results[qsizetype(i)].command.name, QString::fromUtf8(expected[i].name)) << query << " #" << i;
        EXPECT_DOUBLE_EQ(results[qsizetype(i)].matchScore, expected[i].score) << query << " #" << i;
        EXPECT_EQ(results[qsizetype(i)].matchType, expected[i].kind) << query << " #" << i;
    }
}

struct ScoreCase {
    const char* name;
    const char* vocabulary;  // nullptr: no vocabulary file
    const char* query;
    std::vector<Expected> expected;
};

class SearchScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(SearchScores, RankAsDocumented)
{
    const ScoreCase& c = GetParam();
    const char* extraCommands = R"(,
        {"name": "kubectl", "description": "control clusters"},
        {"name": "rm", "description": "remove files"},
        {"name": "w", "description": "who is logged on"},
        {"name": "pbcopy", "description": "copy to the clipboard"},
        {"name": "git log", "description": "show commit logs"}
    )";
    const QByteArray entries = QByteArray(lsAndDu) + extraCommands;
    World world(entries.constData(), "", c.vocabulary ? vocabulary(c.vocabulary) : missing());
    expectResults(world.engine.search(QString::fromUtf8(c.query), 8), c.expected, c.query);
}

INSTANTIATE_TEST_SUITE_P(
    CommandSearchEngine, SearchScores,
    ::testing::Values(
        // 3.0 for the name term, + 10 for the exact name.
        ScoreCase{"exact_name", nullptr, "# ls", {{"ls", 13.0, Kind::exactName}}},
        ScoreCase{"without_hash_and_padded", nullptr, "  ls \n", {{"ls", 13.0, Kind::exactName}}},
        // list 1.0, files 0: coverage 1/2 x 1.0; one name word unmatched costs 0.15. rm (remove
        // files) scores the same through files and ranks after the smaller name.
        ScoreCase{"description_word", nullptr, "# list files",
                  {{"ls", 0.35, Kind::expandedTermInDescription}, {"rm", 0.35, Kind::expandedTermInDescription}}},
        // files reaches ls by name: 4.8; coverage 2/2 x 5.8; no penalty.
        ScoreCase{"name_expansion", R"("files": ["ls", "find"])", "# list files",
                  {{"ls", 5.8, Kind::expandedTermInName}, {"rm", 0.35, Kind::expandedTermInDescription}}},
        // The multi-word key gives du to both terms: 4.8 first, then max(1.0, 1.7999999999999998).
        ScoreCase{"multi_word_key", R"("disk usage": ["du"])", "# disk usage", {{"du", 4.8 + 1.7999999999999998, Kind::expandedTermInName}}},
        // Matched within the cleaned request, stopwords included.
        ScoreCase{"multi_word_key_with_stopwords", R"("how much": ["du"])", "# how much", {{"du", 4.8, Kind::expandedTermInName}}},
        // A related term that is only a description word of the target counts 0.6 of it.
        ScoreCase{"expansion_through_terms", R"("erase": ["remove"])", "# erase", {{"rm", 0.6 - 0.15, Kind::expandedTermInDescription}}},
        // A typed prefix of a name word.
        ScoreCase{"prefix", nullptr, "# kube", {{"kubectl", 1.5 - 0.15, Kind::prefixName}}},
        // A repaired word weighs 0.8.
        ScoreCase{"repaired", nullptr, "# rmeove", {{"rm", 0.8 - 0.15, Kind::expandedTermInDescription}}},
        // A one-letter request falls back to itself and finds the one-letter name.
        ScoreCase{"one_letter_name", nullptr, "# w", {{"w", 13.0, Kind::exactName}}},
        // A command that exists only on macOS: halved, then + 10 when exact.
        ScoreCase{"mac_only_exact", nullptr, "# pbcopy", {{"pbcopy", 1.5 + 10.0, Kind::exactName}}},
        ScoreCase{"mac_only_description", nullptr, "# clipboard", {{"pbcopy", (1.0 - 0.15) * 0.5, Kind::expandedTermInDescription}}},
        // Name words that the request holds cost nothing (please is a stopword, so this is not
        // the exact name).
        ScoreCase{"name_words_matched", nullptr, "# git log please", {{"git log", 6.0, Kind::expandedTermInName}}},
        ScoreCase{"nothing_matches", nullptr, "# zzzz", {}},
        ScoreCase{"stopwords_only", nullptr, "# how do i", {}},
        ScoreCase{"empty", nullptr, "#", {}}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

TEST(CommandSearchEngine, EqualScoresRankRecipesThenShorterThenSmallerNames)
{
    World world(R"(
        {"name": "abc", "description": "alpha"},
        {"name": "zz", "description": "alpha"},
        {"name": "ab", "description": "alpha"},
        {"name": "yyyy", "description": "beta"}
    )",
                R"({"command": "yyyy", "title": "alpha", "intents": [], "keywords": []})", missing());
    expectResults(world.engine.search(QStringLiteral("# alpha"), 8),
                  {{"yyyy", 0.85, Kind::recipe}, {"ab", 0.85, Kind::expandedTermInDescription},
                   {"zz", 0.85, Kind::expandedTermInDescription}, {"abc", 0.85, Kind::expandedTermInDescription}},
                  "# alpha");
    // Only the first maxResults in ranking order.
    const QList<SearchResult> two = world.engine.search(QStringLiteral("# alpha"), 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1].command.name, QStringLiteral("ab"));
    EXPECT_TRUE(world.engine.search(QStringLiteral("# alpha"), 0).isEmpty());
    EXPECT_TRUE(world.engine.search(QStringLiteral("# alpha"), -3).isEmpty());
}

TEST(CommandSearchEngine, UnmatchedNameWordsCostAtMostOne)
{
    World world(R"(
        {"name": "aa bb cc dd ee ff", "description": "alpha alpha"},
        {"name": "aa bb cc dd ee ff gg", "description": "alpha alpha"},
        {"name": "aa bb cc dd ee ff gg hh", "description": "alpha"}
    )",
                "", missing());
    // alpha scores 1.1 (added twice); six words cost 0.9, seven or more 1.0; a score that
    // falls to 0 is no result.
    expectResults(world.engine.search(QStringLiteral("# alpha"), 8),
                  {{"aa bb cc dd ee ff", 1.1 - 6 * 0.15, Kind::expandedTermInDescription},
                   {"aa bb cc dd ee ff gg", 1.1 - 1.0, Kind::expandedTermInDescription}},
                  "# alpha");
}

TEST(CommandSearchEngine, OneResultPerNameTheRecipeOnATie)
{
    World world(R"({"name": "ls", "description": "list directory contents"})",
                R"({"command": "LS", "title": "list directory contents", "intents": [], "keywords": []})", missing());
    const QList<SearchResult> results = world.engine.search(QStringLiteral("# ls"), 8);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].matchType, Kind::recipe);
    EXPECT_DOUBLE_EQ(results[0].matchScore, 13.0);
    EXPECT_EQ(results[0].command.name, QStringLiteral("LS"));

    // The higher score wins whatever the kind.
    World higher(R"({"name": "ls", "description": "list directory contents"})",
                 R"({"command": "ls", "title": "something else", "intents": [], "keywords": []})", missing());
    const QList<SearchResult> list = higher.engine.search(QStringLiteral("# list"), 8);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].matchType, Kind::expandedTermInDescription);
}

TEST(CommandSearchEngine, RecipePhrasingsEarnTheirBonus)
{
    World world(lsAndDu, R"(
        {"command": "du -sh <folder>", "title": "Show folder size",
         "intents": ["How big is this folder?", "folder size"], "keywords": ["disk usage"]}
    )",
                missing());
    // big 2.5 and folder 2.5 + 0.2 (three additions); the full phrase + 6.0; du and sh unmatched.
    expectResults(world.engine.search(QStringLiteral("# how big is this folder"), 1), {{"du -sh <folder>", 5.2 + 6.0 - 0.3, Kind::recipe}},
                  "# how big is this folder");
}

TEST(CommandSearchEngine, PhraseBonus)
{
    const struct {
        const char* name;
        QStringList intents;
        QStringList stripped;
        const char* cleaned;
        const char* normalized;
        int tokens;
        double bonus;
    } cases[] = {
        {"no intents", {}, {}, "free space", "free space", 2, 0.0},
        {"intent equals the cleaned request", {"how much free space"}, {"free space"}, "how much free space", "much free space", 3, 6.0},
        {"intent equals the normalized request", {"check disk"}, {}, "please check disk", "check disk", 2, 6.0},
        {"request inside the intent", {"show free disk space now"}, {}, "free disk space", "free disk space", 3, 4.0},
        {"intent inside the request", {"disk space"}, {}, "show me disk space quickly", "disk space quickly", 3, 4.0},
        {"not as whole words", {"disk spaces"}, {}, "disk space", "disk space", 2, 0.0},
        {"a later intent may still be exact", {"disk space left", "disk space"}, {}, "disk space", "disk space", 2, 6.0},
        {"one term: no partial bonus", {"free disk space"}, {}, "space", "space", 1, 0.0},
        {"stripped intent equals the request", {"how to list the files"}, {"list files"}, "list files", "list files", 2, 4.0},
        {"stripped intent of one word equals a one-term request", {"the files"}, {"files"}, "my files", "files", 1, 4.0},
        {"stripped intent of one word is no partial match", {"the files"}, {"files"}, "my files now", "files now", 2, 0.0},
        {"stripped intent inside the request", {"how to list the files"}, {"list files"}, "list files quickly", "list files quickly", 3, 4.0},
    };
    for (const auto& c : cases) {
        IndexedCommand entry;
        entry.isRecipe = true;
        entry.intents = c.intents;
        entry.strippedIntents = c.stripped;
        NormalizedSearchQuery query;
        query.cleanedText = QString::fromUtf8(c.cleaned);
        query.normalizedText = QString::fromUtf8(c.normalized);
        for (int i = 0; i < c.tokens; ++i)
            query.tokens.append(SearchQueryToken{QStringLiteral("t%1").arg(i), 1.0, {}});
        EXPECT_DOUBLE_EQ(CommandSearchEngine::phraseBonus(entry, query), c.bonus) << c.name;
    }
}

TEST(CommandSearchEngine, ResultsCarryNewIdsAndTheCommand)
{
    World world(R"({"name": "ls", "description": "list directory contents", "usage": "ls [dir]"})", "", missing());
    const QList<SearchResult> first = world.engine.search(QStringLiteral("# ls"), 8);
    const QList<SearchResult> second = world.engine.search(QStringLiteral("# ls"), 8);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(first[0].id.isNull());
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].command.usage, QStringLiteral("ls [dir]"));
}

TEST(CommandSearchEngine, VocabularyLoading)
{
    {
        LogCapture log;
        World world(lsAndDu, "", vocabulary(R"("files": ["ls"], "free space": ["df"], "disk usage": ["du"])"));
        EXPECT_TRUE(world.engine.isLoaded());
        EXPECT_EQ(world.engine.multiWordKeys(), (QStringList{QStringLiteral("disk usage"), QStringLiteral("free space")}));
        EXPECT_EQ(world.engine.vocabulary().value(QStringLiteral("files")), QStringList{QStringLiteral("ls")});
        EXPECT_TRUE(log.contains(QStringLiteral("Quillora.CommandSearchEngine: Loaded semantic vocabulary with 3 entries")));
    }
    const struct {
        const char* name;
        Resources::Contents source;
        const char* logLine;
    } failures[] = {
        {"missing", missing(), "Could not find semantic_vocabulary.json in bundle"},
        {"unreadable", unreadable(), "Failed to load semantic_vocabulary.json: Permission denied"},
        {"no version", found(R"({"vocabulary": {}})"), "Failed to load semantic_vocabulary.json: The key \"version\" is missing."},
        {"fractional version", found(R"({"version": 1.5, "vocabulary": {}})"), "Failed to load semantic_vocabulary.json: "},
        {"no vocabulary", found(R"({"version": 1})"), "Failed to load semantic_vocabulary.json: The key \"vocabulary\" is missing."},
        {"a value not a list", vocabulary(R"("files": "ls")"), "Failed to load semantic_vocabulary.json: "},
        {"a related term not a string", vocabulary(R"("files": ["ls", 2])"), "Failed to load semantic_vocabulary.json: "},
    };
    for (const auto& c : failures) {
        LogCapture log;
        World world(lsAndDu, "", c.source);
        EXPECT_FALSE(world.engine.isLoaded()) << c.name;
        EXPECT_TRUE(world.engine.vocabulary().isEmpty()) << c.name;
        EXPECT_TRUE(world.engine.multiWordKeys().isEmpty()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.name << ": " << log.lines().join(QLatin1Char('\n')).toStdString();
        // Direct matches still work.
        EXPECT_EQ(world.engine.search(QStringLiteral("# ls"), 8).size(), 1) << c.name;
    }
}

TEST(CommandSearchEngine, IndexAndNormalizerAreBuiltOnceFromWhatIsLoadedThen)
{
    World world(lsAndDu, "", missing());
    const QList<IndexedCommand>* index = &world.engine.cachedIndexedCommands();
    EXPECT_EQ(index->size(), 2);
    world.engine.search(QStringLiteral("# ls"), 8);
    EXPECT_EQ(&world.engine.cachedIndexedCommands(), index);

    World empty("", "", missing());
    EXPECT_TRUE(empty.engine.search(QStringLiteral("# ls"), 8).isEmpty());
}

} // namespace

namespace {

// Rows that delete, discard, kill, prune or vacuum are marked in the data; a request gets one
// only when it asks for that kind of action, and on an equal score a harmless row comes first.
TEST(CommandSearchEngine, OffersADestructiveRowOnlyForTheActionItDoes)
{
    World world(R"(
        {"name": "lsof", "description": "list open files and the ports processes listen on"},
        {"name": "kill", "description": "stop a process", "destructive": "kill"},
        {"name": "rm", "description": "remove files", "destructive": "delete"}
    )", R"json(
        {"command": "sudo lsof -i :<port>", "title": "Which process uses a port", "intents": ["which process uses port"],
         "keywords": ["port", "process"]},
        {"command": "kill $(lsof -t -i :<port>)", "title": "Stop the process on a port", "intents": ["kill process on port"],
         "keywords": ["port", "process"], "destructive": "kill"},
        {"command": "shred -u <file>", "title": "Destroy a file", "intents": ["securely delete a file"], "keywords": ["file"],
         "destructive": "unheard-of"}
    )json", missing());
    const auto names = [&](const char* query) {
        QStringList result;
        for (const SearchResult& hit : world.engine.search(QString::fromUtf8(query), 8))
            result.append(hit.command.name);
        return result;
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"# which process listens on port 8080", {"sudo lsof -i :<port>", "lsof"}},
        {"# port process", {"sudo lsof -i :<port>", "lsof"}},
        {"# kill process on port 8080", {"kill $(lsof -t -i :<port>)", "sudo lsof -i :<port>", "kill", "lsof"}},
        {"# killing the process on a port", {"kill $(lsof -t -i :<port>)", "sudo lsof -i :<port>", "kill", "lsof"}},
        {"# remove files", {"rm", "lsof"}},
        {"# rmeove files", {"rm", "lsof"}},  // a repaired word counts as the word it was read as
        {"# list files", {"lsof"}},
        // A kind the search has no words for is offered to any destructive request.
        {"# destroy a file", {"shred -u <file>", "lsof", "rm"}},
        {"# file", {"lsof"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(c.query), c.expected) << c.query;

    QSet<QString> killAndRemove{QStringLiteral("kill"), QStringLiteral("delete"), QStringLiteral("prune"), QStringLiteral("vacuum")};
    EXPECT_EQ(CommandSearchEngine::requestedActions(world.engine.cachedNormalizer().normalize(QStringLiteral("free up port 8080 and remove logs"))),
              killAndRemove);
    EXPECT_TRUE(
        CommandSearchEngine::requestedActions(world.engine.cachedNormalizer().normalize(QStringLiteral("how much free disk space do i have")))
            .isEmpty());
}

TEST(CommandSearchEngine, AHarmlessRowComesBeforeADestructiveOneOfTheSameScore)
{
    World world(R"(
        {"name": "zzdrop", "description": "drop the table", "destructive": "delete"},
        {"name": "zzshow", "description": "drop the table"}
    )", "", missing());
    const QList<SearchResult> results = world.engine.search(QStringLiteral("# drop table"), 8);
    ASSERT_EQ(results.size(), 2);
    EXPECT_DOUBLE_EQ(results[0].matchScore, results[1].matchScore);
    EXPECT_EQ(results[0].command.name, QStringLiteral("zzshow"));
    EXPECT_TRUE(results[1].command.isDestructive());
}

} // namespace
