/*
 * Builds index entries from small literal commands and recipes and checks the term scores,
 * intents, flags and word list that come out. Plain commands go straight through the static
 * CommandSearchEngine::index, while recipes and vocabulary need a whole engine built from fixture
 * JSON, whose cached entries and normalizer are then read. The expected scores follow one pattern:
 * a term takes the weight of its strongest field, plus 0.1 for each further addition up to three.
 */
#include "Services/CommandSearchEngine.h"

#include "CommandSearchFixtures.h"
#include "Services/CommandDescriptionService.h"
#include "Services/CommandRecipeService.h"

#include <gtest/gtest.h>

using namespace CommandSearchFixtures;

namespace {

using Scores = QHash<QString, double>;

CommandDescription command(const char* name, const char* description)
{
    // The three optionals stay empty, so terms can only come from the name and the description.
    return {QString::fromUtf8(name), QString::fromUtf8(description), std::nullopt, std::nullopt, std::nullopt};
}

// The false marks a plain command rather than a recipe, and the empty arguments add no terms of
// their own, which keeps the expected scores down to the two texts.
IndexedCommand indexCommand(const char* name, const char* description)
{
    return CommandSearchEngine::index(command(name, description), false, {}, {}, {});
}

// Compares term scores exactly, naming the first difference.
void expectScores(const Scores& actual, const Scores& expected)
{
    // A missing term reads as -1, which no expected score equals, so it fails here instead of
    // passing as zero.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_DOUBLE_EQ(actual.value(it.key(), -1), it.value()) << it.key().toStdString();
    // The first loop can't see terms that nobody expected, so this one walks the actual scores the
    // other way.
    for (auto it = actual.begin(); it != actual.end(); ++it)
        EXPECT_TRUE(expected.contains(it.key())) << "unexpected term " << it.key().toStdString();
}

TEST(CommandSearchIndex, CommandTermsByWhereTheyComeFrom)
{
    const IndexedCommand ls = indexCommand("ls", "List directory contents");
    EXPECT_EQ(ls.nameLower, QStringLiteral("ls"));
    EXPECT_EQ(ls.descLower, QStringLiteral("list directory contents"));
    EXPECT_EQ(ls.nameTokens, QStringList{QStringLiteral("ls")});
    EXPECT_FALSE(ls.isRecipe);
    EXPECT_TRUE(ls.intents.isEmpty());
    // "ls" is both the whole name and its only name word, yet it scores 3.0 and not 3.1: the two
    // count as one addition. "content" is the stem of "contents" and takes the same weight.
    expectScores(ls.termScores, {{"ls", 3.0}, {"list", 1.0}, {"directory", 1.0}, {"contents", 1.0}, {"content", 1.0}});

    // The name once and the description twice: three additions give + 0.2.
    expectScores(indexCommand("grep", "grep searches text using grep patterns").termScores,
                 {{"grep", 3.2}, {"searches", 1.0}, {"searche", 1.0}, {"search", 1.0}, {"text", 1.0}, {"using", 1.0},
                  {"patterns", 1.0}, {"pattern", 1.0}});

    // A one-letter name has no name words, but the whole name is still a term.
    const IndexedCommand w = indexCommand("w", "who is logged on");
    EXPECT_TRUE(w.nameTokens.isEmpty());
    EXPECT_DOUBLE_EQ(w.termScores.value(QStringLiteral("w")), 3.0);

    // Single digits are terms, single letters never; bzip2 is one word.
    const IndexedCommand copy = indexCommand("bzip2", "copy 2 files a b");
    EXPECT_EQ(copy.nameTokens, QStringList{QStringLiteral("bzip2")});
    EXPECT_DOUBLE_EQ(copy.termScores.value(QStringLiteral("2")), 1.0);
    EXPECT_FALSE(copy.termScores.contains(QStringLiteral("a")));
    EXPECT_FALSE(copy.termScores.contains(QStringLiteral("b")));

    // Repeats count up to four additions.
    EXPECT_DOUBLE_EQ(indexCommand("x", "go go").termScores.value(QStringLiteral("go")), 1.1);
    // The first "go" sets 1.0 and the next three add 0.1 each; the fifth and sixth change nothing,
    // so the score stops at 1.3.
    EXPECT_DOUBLE_EQ(indexCommand("x", "go go go go go go").termScores.value(QStringLiteral("go")), 1.0 + 3 * 0.1);
}

TEST(CommandSearchIndex, RecipesKeepTheWholeLineAndIndexPhrasingsAndKeywords)
{
    const CommandRecipeService recipes(CommandSearchFixtures::recipes(R"(
        {"command": "du -sh <folder>", "title": "Show folder size",
         "intents": ["How big is this folder?", "how  big is THIS folder", "Folder size!", "the"],
         "keywords": ["Disk-Usage", "sizes"]}
    )"));
    const CommandDescriptionService descriptions(commands(R"({"name": "ls", "description": "list"})"));
    // The vocabulary resource is missing here, and the engine must still build its entries.
    CommandSearchEngine engine(descriptions, recipes, missing());
    const QList<IndexedCommand>& entries = engine.cachedIndexedCommands();
    ASSERT_EQ(entries.size(), 2);
    const IndexedCommand& du = entries[0];  // recipes come first
    EXPECT_TRUE(du.isRecipe);
    EXPECT_EQ(entries[1].nameLower, QStringLiteral("ls"));
    EXPECT_EQ(du.command.name, QStringLiteral("du -sh <folder>"));
    EXPECT_EQ(du.command.description, QStringLiteral("Show folder size"));
    EXPECT_FALSE(du.command.usage || du.command.options || du.command.examples);
    EXPECT_EQ(du.nameLower, QStringLiteral("du -sh <folder>"));
    // The placeholder is cut before the line is split, so "folder" is no name word and gets no
    // 3.0, and "-sh" loses its dash.
    EXPECT_EQ(du.nameTokens, (QStringList{QStringLiteral("du"), QStringLiteral("sh")}));
    // Cleaned intents keep their duplicates and their order. That matters for the scores, because
    // a phrasing given twice counts its words twice.
    EXPECT_EQ(du.intents, (QStringList{QStringLiteral("how big is this folder"), QStringLiteral("how big is this folder"),
                                       QStringLiteral("folder size"), QStringLiteral("the")}));
    // Intents that differ only in case, punctuation or spacing give one stripped intent; an
    // intent of stopwords only gives none.
    EXPECT_EQ(du.strippedIntents, (QStringList{QStringLiteral("big folder"), QStringLiteral("folder size")}));
    // Stems take their field's weight but earn no repeat bonus: "this" occurs twice and scores
    // 2.6, while its stem "thi" stays at 2.5. In the same way "sizes" does not raise "size", which
    // gets 2.5 from an intent and 0.1 from the title. "folder" has four additions, hence three
    // bonuses.
    expectScores(du.termScores,
                 {{"du -sh <folder>", 3.0}, {"du", 3.0}, {"sh", 3.0},
                  // intents at 2.5: "folder" three times there and once in the title
                  {"how", 2.5 + 0.1}, {"big", 2.5 + 0.1}, {"is", 2.5 + 0.1}, {"this", 2.5 + 0.1}, {"thi", 2.5},
                  {"folder", 2.5 + 0.30000000000000004}, {"size", 2.5 + 0.1}, {"the", 2.5},
                  // keywords at 2.0, lower-cased and cleaned
                  {"disk", 2.0}, {"usage", 2.0}, {"sizes", 2.0}, {"siz", 2.0},
                  // title at 1.0
                  {"show", 1.0}});
    EXPECT_FALSE(du.isMacOnly);
}

TEST(CommandSearchIndex, OnlyCommandsThatExistOnlyOnMacAreMarked)
{
    EXPECT_TRUE(indexCommand("pbcopy", "copy to the clipboard").isMacOnly);
    // The name is matched without regard to case.
    EXPECT_TRUE(indexCommand("LaunchCtl", "manage services").isMacOnly);
    EXPECT_FALSE(indexCommand("free", "show memory usage").isMacOnly);      // works here
    EXPECT_FALSE(indexCommand("systemctl", "control systemd").isMacOnly);
    EXPECT_FALSE(CommandSearchEngine::index(command("pbcopy", "copy"), true, {}, {}, {}).isMacOnly);  // a recipe never is
}

TEST(CommandSearchIndex, TextHelpers)
{
    // A word ending in "es" is cut both ways, by "es" and by "s", since either may give the real
    // singular.
    EXPECT_EQ(CommandSearchEngine::stems(QStringLiteral("processes")), (QStringList{QStringLiteral("process"), QStringLiteral("processe")}));
    // Only the ending goes; the doubled consonant stays, so the stem is "runn" and not "run".
    EXPECT_EQ(CommandSearchEngine::stems(QStringLiteral("running")), QStringList{QStringLiteral("runn")});
    EXPECT_TRUE(CommandSearchEngine::stems(QStringLiteral("ls")).isEmpty());
    // Cutting "ed" would leave a single letter, so a word this short gives no stem.
    EXPECT_TRUE(CommandSearchEngine::stems(QStringLiteral("bed")).isEmpty());
    const struct {
        const char* text;
        const char* stripped;
    } placeholders[] = {
        {"git checkout <branch>", "git checkout "},
        {"a > b", "a  b"},
        {"cp <a <b>> c", "cp  c"},
        {"x <unclosed", "x "},
        {"plain", "plain"},
    };
    // Nested brackets go as one placeholder, a stray ">" is dropped alone, and an unclosed "<"
    // takes the rest of the text. The spaces around a cut stay, which is why some results hold two
    // in a row.
    for (const auto& c : placeholders)
        EXPECT_EQ(CommandSearchEngine::strippingPlaceholders(QString::fromUtf8(c.text)), QString::fromUtf8(c.stripped)) << c.text;
    // Case survives splitting, so callers that need lower case must convert the text themselves.
    EXPECT_EQ(CommandSearchEngine::tokenize(QStringLiteral("Git-Log --oneline")),
              (QStringList{QStringLiteral("Git"), QStringLiteral("Log"), QStringLiteral("oneline")}));
}

TEST(CommandSearchIndex, NormalizerKnowsCommonVocabularyAndIndexWords)
{
    const CommandRecipeService recipes(CommandSearchFixtures::recipes(R"({"command": "kubectl get pods", "title": "List pods", "intents": [], "keywords": []})"));
    const CommandDescriptionService descriptions(commands(R"({"name": "zstd", "description": "zstandard compression 7 x"})"));
    CommandSearchEngine engine(descriptions, recipes, vocabulary(R"("flatpak apps": ["flatpak"], "ufw": ["ufw"])"));
    const QSet<QString>& words = engine.cachedNormalizer().words();
    // "about" and "zone" occur in none of the fixtures, so they come from the engine's own words.
    // The rest come from the vocabulary, the recipe and the description, with "pod" as a stem of
    // "pods".
    for (const char* word : {"about", "zone", "flatpak", "apps", "ufw", "kubectl", "pods", "pod", "zstd", "zstandard", "compression"})
        EXPECT_TRUE(words.contains(QString::fromLatin1(word))) << word;
    // Multi-word terms and one-character terms are not words.
    for (const char* word : {"kubectl get pods", "7", "x", "flatpak apps"})
        EXPECT_FALSE(words.contains(QString::fromLatin1(word))) << word;
    // Equal addresses show that the second call returns the same object and does not build
    // another.
    EXPECT_EQ(&engine.cachedNormalizer(), &engine.cachedNormalizer());
}

} // namespace
