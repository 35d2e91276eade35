#include "Services/CommandDescriptionService.h"

#include "CommandSearchFixtures.h"
#include "Models/CommandDescriptionsContainer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace CommandSearchFixtures;

namespace {

const char* const lookupEntries = R"(
    {"name": "ls", "description": "list directory contents"},
    {"name": "git", "description": "the stupid content tracker"},
    {"name": "git commit", "description": "record changes to the repository"},
    {"name": "git status", "description": "show the working tree status"},
    {"name": "sudo", "description": "run a command as another user"},
    {"name": "-n 5", "description": "an odd name that only a wrapper option reaches"},
    {"name": "a b c d", "description": "four words"},
    {"name": "a b c d e", "description": "five words, never found"},
    {"name": "#x", "description": "a name that starts with a hash"},
    {"name": "Grep", "description": "first grep"},
    {"name": "grep", "description": "second grep"},
    {"name": "Ärger", "description": "a name beyond ASCII"}
)";

CommandDescriptionService& lookupService()
{
    static CommandDescriptionService service(commands(lookupEntries));
    return service;
}

struct LookupCase {
    const char* line;
    const char* found;  // the name of the entry found, or nullptr for none
};

class DescriptionLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DescriptionLookup, FindsTheLongestNamedPrefix)
{
    const auto description = lookupService().descriptionForCommandLine(QString::fromUtf8(GetParam().line));
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(description.has_value()) << description->name.toStdString();
    } else {
        ASSERT_TRUE(description.has_value());
        EXPECT_EQ(description->name, QString::fromUtf8(GetParam().found));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandDescriptionService, DescriptionLookup,
    ::testing::Values(
        LookupCase{"", nullptr},
        LookupCase{"   \t ", nullptr},
        LookupCase{"ls", "ls"},
        LookupCase{"  ls   -la  ", "ls"},
        LookupCase{"git commit -m fix", "git commit"},
        LookupCase{"git   commit", "git commit"},
        LookupCase{"git push origin", "git"},
        LookupCase{"'git' commit", "git commit"},
        LookupCase{"SUDO GIT STATUS", "git status"},
        LookupCase{"sudo", "sudo"},                          // a lone wrapper is kept
        LookupCase{"sudo ls -la", "ls"},
        LookupCase{"env nohup command ls", "ls"},
        LookupCase{"time nice -n 5 make", "-n 5"},           // options of a wrapper are not skipped
        LookupCase{"sudo -u root ls", nullptr},
        LookupCase{"FOO=1 BAR=2 git status", "git status"},
        LookupCase{"_x= ls", "ls"},                          // an empty value is still an assignment
        LookupCase{"=x ls", nullptr},
        LookupCase{"1FOO=x ls", nullptr},
        LookupCase{"A-B=1 ls", nullptr},
        LookupCase{"ls|grep foo", "ls"},
        LookupCase{"a b c d e", "a b c d"},
        LookupCase{"#x", "#x"},
        LookupCase{"# x", nullptr},
        LookupCase{"grep -r", "grep"},
        LookupCase{"ärger", "Ärger"},
        LookupCase{"A\xCC\x88rger now", "Ärger"}));  // a decomposed Ä matches the composed name

TEST(CommandDescriptionService, LaterEntryOfTheSameNameWinsTheLookupButBothAreListed)
{
    const auto grep = lookupService().descriptionForCommandLine(QStringLiteral("GREP"));
    ASSERT_TRUE(grep.has_value());
    EXPECT_EQ(grep->description, QStringLiteral("second grep"));
    const QList<CommandDescription>& all = lookupService().allCommands();
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(all.first().name, QStringLiteral("ls"));
    EXPECT_EQ(all[9].name, QStringLiteral("Grep"));
}

TEST(CommandDescriptionService, EnvironmentAssignments)
{
    const struct {
        const char* token;
        bool assignment;
    } cases[] = {
        {"FOO=1", true}, {"FOO=", true}, {"_=x", true}, {"a1_b=x=y", true}, {"\xC3\xA9t\xC3\xA9=1", true},
        {"=x", false},   {"1FOO=x", false}, {"A-B=1", false}, {"FOO", false}, {"\xD9\xA3X=1", false},  // Arabic digit first
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandDescriptionService::isEnvironmentAssignment(QString::fromUtf8(c.token)), c.assignment) << c.token;
}

TEST(CommandDescriptionService, LoadsTheOptionalPartsAsWritten)
{
    LogCapture log;
    CommandDescriptionService service(commands(R"(
        {"name": "tar", "description": "archive files", "usage": "tar [options] file",
         "options": [{"flag": "-x", "description": "extract", "extra": 1}], "examples": ["tar -xf a.tar"],
         "unknown": true},
        {"name": "ls", "description": "list", "usage": null, "options": [], "examples": null},
        {"name": "shred", "description": "overwrite a file", "destructive": "delete"}
    )"));
    ASSERT_EQ(service.allCommands().size(), 3);
    EXPECT_FALSE(service.allCommands()[0].isDestructive());
    EXPECT_EQ(service.allCommands()[2].destructive, QStringLiteral("delete"));
    const CommandDescription& tar = service.allCommands()[0];
    EXPECT_EQ(tar.usage, QStringLiteral("tar [options] file"));
    ASSERT_TRUE(tar.options.has_value());
    EXPECT_EQ(*tar.options, (QList<CommandOption>{{QStringLiteral("-x"), QStringLiteral("extract")}}));
    EXPECT_EQ(tar.examples, QStringList{QStringLiteral("tar -xf a.tar")});
    const CommandDescription& ls = service.allCommands()[1];
    EXPECT_FALSE(ls.usage.has_value());
    ASSERT_TRUE(ls.options.has_value());  // present but empty
    EXPECT_TRUE(ls.options->isEmpty());
    EXPECT_FALSE(ls.examples.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Quillora.CommandDescriptionService: Loaded 3 command descriptions")));
}

TEST(CommandDescriptionService, FailedLoadsAreLoggedAndLeaveTheServiceEmpty)
{
    const struct {
        const char* name;
        Resources::Contents source;
        const char* logLine;
    } cases[] = {
        {"missing", missing(), "Could not find commands.json in bundle"},
        {"unreadable", unreadable(), "Failed to load commands.json: Permission denied"},
        {"not JSON", found("{\"commands\": ["), "Failed to load commands.json: "},
        {"top level an array", found("[]"), "Failed to load commands.json: "},
        {"no commands key", found("{\"cmds\": []}"), "Failed to load commands.json: The key \"commands\" is missing."},
        {"one entry without description", commands(R"({"name": "ls", "description": "list"}, {"name": "cp"})"),
         "Failed to load commands.json: The key \"description\" in commands[1] is missing."},
        {"a name of the wrong type", commands(R"({"name": 3, "description": "x"})"), "commands[0]"},
        {"an option without flag", commands(R"({"name": "ls", "description": "x", "options": [{"description": "y"}]})"),
         "\"flag\" in commands[0].options[0]"},
        {"examples not strings", commands(R"({"name": "ls", "description": "x", "examples": [1]})"), "Failed to load commands.json: "},
        {"not UTF-8", found("{\"commands\": [{\"name\": \"\xFF\", \"description\": \"x\"}]}"), "Failed to load commands.json: "},
    };
    for (const auto& c : cases) {
        LogCapture log;
        CommandDescriptionService service(c.source);
        EXPECT_TRUE(service.allCommands().isEmpty()) << c.name;
        EXPECT_FALSE(service.descriptionForCommandLine(QStringLiteral("ls")).has_value()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.name << ": " << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Loaded"))) << c.name;
    }
}

TEST(CommandDescriptionService, ContainerEncodesAndDecodesAlike)
{
    CommandDescriptionsContainer container;
    container.commands = {
        {QStringLiteral("tar"), QStringLiteral("archive"), QStringLiteral("tar x"), QList<CommandOption>{{QStringLiteral("-x"), QStringLiteral("e")}},
         QStringList{QStringLiteral("tar -x")}},
        {QStringLiteral("ls"), QStringLiteral("list"), std::nullopt, QList<CommandOption>{}, std::nullopt},
        {QStringLiteral("rm"), QStringLiteral("remove"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("delete")},
    };
    const QByteArray json = container.encode();
    EXPECT_FALSE(json.contains("usage\":null")) << json.constData();
    const auto decoded = CommandDescriptionsContainer::decode(json);
    ASSERT_TRUE(std::holds_alternative<CommandDescriptionsContainer>(decoded));
    EXPECT_EQ(std::get<CommandDescriptionsContainer>(decoded).commands, container.commands);
}

} // namespace
