#include "Services/CommandRecipeService.h"

#include "CommandSearchFixtures.h"
#include "Models/CommandRecipesContainer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace CommandSearchFixtures;

namespace {

TEST(CommandRecipeService, LoadsRecipesInFileOrder)
{
    LogCapture log;
    const CommandRecipeService service(recipes(R"(
        {"command": "du -sh <folder>", "title": "Folder size", "intents": ["how big is this folder"], "keywords": ["disk"], "extra": 1},
        {"command": "df -h", "title": "Free space", "intents": [], "keywords": []},
        {"command": "rm -r <folder>", "title": "Delete a folder", "intents": [], "keywords": [], "destructive": "delete"}
    )"));
    ASSERT_EQ(service.recipes().size(), 3);
    EXPECT_TRUE(service.recipes()[0].destructive.isEmpty()) << "a recipe without the key is harmless";
    EXPECT_EQ(service.recipes()[2].destructive, QStringLiteral("delete"));
    EXPECT_EQ(service.recipes()[0], (CommandRecipe{QStringLiteral("du -sh <folder>"), QStringLiteral("Folder size"),
                                                  {QStringLiteral("how big is this folder")}, {QStringLiteral("disk")}}));
    EXPECT_EQ(service.recipes()[1].command, QStringLiteral("df -h"));
    EXPECT_TRUE(log.contains(QStringLiteral("Quillora.CommandRecipeService: Loaded 3 command recipes")));

    LogCapture emptyLog;
    EXPECT_TRUE(CommandRecipeService(recipes("")).recipes().isEmpty());
    EXPECT_TRUE(emptyLog.contains(QStringLiteral("Loaded 0 command recipes")));
}

TEST(CommandRecipeService, AnyFaultLoadsNoRecipeAtAll)
{
    const struct {
        const char* name;
        Resources::Contents source;
        const char* logLine;
    } cases[] = {
        {"missing", missing(), "Could not find command_recipes.json in bundle"},
        {"unreadable", unreadable(), "Failed to load command_recipes.json: Permission denied"},
        {"no version", found(R"({"recipes": []})"), "Failed to load command_recipes.json: The key \"version\" is missing."},
        {"version a string", found(R"({"version": "1", "recipes": []})"), "Failed to load command_recipes.json: "},
        {"one recipe without keywords",
         recipes(R"({"command": "ls", "title": "t", "intents": [], "keywords": []}, {"command": "df", "title": "t", "intents": []})"),
         "Failed to load command_recipes.json: The key \"keywords\" in recipes[1] is missing."},
        {"intents null", recipes(R"({"command": "ls", "title": "t", "intents": null, "keywords": []})"), "recipes[0]"},
        {"a recipe not an object", recipes("3"), "Failed to load command_recipes.json: recipes[0] is a number"},
        {"destructive not a string", recipes(R"({"command": "ls", "title": "t", "intents": [], "keywords": [], "destructive": true})"),
         "recipes[0]"},
        {"not JSON", found("{"), "Failed to load command_recipes.json: The file is not valid JSON"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const CommandRecipeService service(c.source);
        EXPECT_TRUE(service.recipes().isEmpty()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.name << ": " << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(CommandRecipeService, ContainerRoundTrips)
{
    CommandRecipesContainer container;
    container.version = 3;
    container.recipes = {{QStringLiteral("ls"), QStringLiteral("List"), {QStringLiteral("list files")}, {}},
                         {QStringLiteral("rm <file>"), QStringLiteral("Delete"), {}, {}, QStringLiteral("delete")}};
    const auto decoded = CommandRecipesContainer::decode(container.encode());
    ASSERT_TRUE(std::holds_alternative<CommandRecipesContainer>(decoded));
    EXPECT_EQ(std::get<CommandRecipesContainer>(decoded).version, 3);
    EXPECT_EQ(std::get<CommandRecipesContainer>(decoded).recipes, container.recipes);
}

} // namespace
