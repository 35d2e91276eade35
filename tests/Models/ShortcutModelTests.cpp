#include "Models/CustomShortcut.h"
#include "Models/PinnedShortcut.h"
#include "Models/ShortcutAction.h"
#include "Models/ShortcutChord.h"
#include "Models/ShortcutKind.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Modifier = ShortcutModifier;

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(ShortcutChordTest, KeyPressesMakeChordsOfThisDesktopsModifiers)
{
    struct Case {
        QKeyCombination pressed;
        std::optional<ShortcutChord> chord;
        QString title;
    };
    const Case cases[] = {
        {Qt::ControlModifier | Qt::AltModifier | Qt::Key_D, ShortcutChord{"d", {Modifier::control, Modifier::option}}, "Ctrl+Alt+D"},
        {Qt::ShiftModifier | Qt::Key_K, ShortcutChord{"k", {Modifier::shift}}, "Shift+K"},
        {Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space, ShortcutChord{" ", {Modifier::control, Modifier::option}}, "Ctrl+Alt+Space"},
        // Shift+1 arrives as "!" on a US keyboard: recorded as the key, answering to both.
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Exclam, ShortcutChord{"1", {Modifier::control, Modifier::shift}}, "Ctrl+Shift+1"},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::Key_J,
         ShortcutChord{"j", {Modifier::control, Modifier::option, Modifier::shift}}, "Ctrl+Alt+Shift+J"},
        {QKeyCombination(Qt::Key_K), std::nullopt, {}},
        {Qt::ControlModifier | Qt::Key_Return, std::nullopt, {}},
        {Qt::ControlModifier | Qt::Key_Tab, std::nullopt, {}},
        {Qt::AltModifier | Qt::Key_Escape, std::nullopt, {}},
        {Qt::ControlModifier | Qt::Key_Left, std::nullopt, {}},
        {Qt::ControlModifier | Qt::Key_F1, std::nullopt, {}},
        {Qt::ControlModifier | Qt::Key_Shift, std::nullopt, {}},
        {Qt::MetaModifier | Qt::ControlModifier | Qt::Key_K, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<ShortcutChord> chord = ShortcutChord::fromKeyPress(c.pressed);
        EXPECT_EQ(chord, c.chord) << QKeySequence(c.pressed).toString().toStdString();
        if (chord) {
            EXPECT_EQ(chord->displayTitle(), c.title);
            // The chord answers to the keys that recorded it.
            EXPECT_TRUE(chord->keySequences(QChar()).contains(QKeySequence(c.pressed))) << c.title.toStdString();
        }
    }
}

TEST(ShortcutChordTest, DesignedChordsShowTheirKeysOnThisDesktop)
{
    EXPECT_EQ((ShortcutChord{"k", {Modifier::command, Modifier::option}}).displayTitle(), "Ctrl+Alt+Shift+K");
    EXPECT_EQ((ShortcutChord{"d", {Modifier::control, Modifier::option}}).displayTitle(), "Ctrl+Alt+D");
    EXPECT_EQ((ShortcutChord{" ", {Modifier::control}}).displayTitle(), "Ctrl+Space");
}

TEST(ShortcutChordTest, JsonKeepsWhatWasWrittenAndRefusesBadForms)
{
    const std::optional<ShortcutChord> read =
        ShortcutChord::fromJson(object(R"({"keyEquivalent": "K", "modifiers": ["shift", "command"]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (ShortcutChord{"K", {Modifier::shift, Modifier::command}}));
    EXPECT_NE(*read, (ShortcutChord{"k", {Modifier::command, Modifier::shift}}));
    EXPECT_EQ(ShortcutChord::fromJson(read->toJson()), read);

    for (const char* bad : {R"({"keyEquivalent": "k", "modifiers": ["Command"]})", R"({"keyEquivalent": "k"})",
                            R"({"modifiers": ["command"]})", R"({"keyEquivalent": 1, "modifiers": []})",
                            R"({"keyEquivalent": "k", "modifiers": [3]})"})
        EXPECT_FALSE(ShortcutChord::fromJson(object(bad))) << bad;
}

TEST(ShortcutKindTest, JsonOfEachKind)
{
    EXPECT_EQ(ShortcutKind::make(ShortcutKind::Type::clearScreen).toJson(), object(R"({"type": "clearScreen"})"));
    EXPECT_EQ(ShortcutKind::makeCommand("cd ~").toJson(), object(R"({"type": "command", "value": "cd ~"})"));
    EXPECT_EQ(ShortcutKind::fromJson(object(R"({"type": "eof", "value": "x"})")), ShortcutKind::make(ShortcutKind::Type::eof));
    EXPECT_FALSE(ShortcutKind::fromJson(object(R"({"type": "command"})")));
    EXPECT_FALSE(ShortcutKind::fromJson(object(R"({"type": "reboot"})")));
}

TEST(PinnedShortcutTest, IdsTitlesAndActionsOfEachSlot)
{
    const QUuid deployID = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QList<CustomShortcut> customs{{deployID, "Deploy", "make deploy", ShortcutChord{"j", {Modifier::control, Modifier::option}}}};

    const PinnedShortcut interrupt = PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::interrupt));
    EXPECT_EQ(interrupt.id(), "builtin-interrupt");
    EXPECT_EQ(interrupt.resolvedTitle(customs), "Interrupt");
    EXPECT_EQ(interrupt.resolvedSymbol(customs), "Ctrl+C");

    const PinnedShortcut home = PinnedShortcut::builtin(ShortcutKind::makeCommand("cd ~"));
    EXPECT_EQ(home.id(), "builtin-command-cd ~");
    EXPECT_EQ(home.resolvedTitle(customs), "cd ~");
    EXPECT_EQ(home.resolvedSymbol(customs), "");
    ASSERT_TRUE(home.action(customs));
    EXPECT_EQ(home.action(customs)->title, "Home Directory");
    EXPECT_FALSE(PinnedShortcut::builtin(ShortcutKind::makeCommand("ls")).action(customs));

    const PinnedShortcut deploy = PinnedShortcut::custom(deployID);
    EXPECT_EQ(deploy.id(), "custom-0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(deploy.resolvedTitle(customs), "Deploy");
    EXPECT_EQ(deploy.resolvedSymbol(customs), "Ctrl+Alt+J");
    EXPECT_EQ(deploy.action(customs)->kind, ShortcutKind::makeCommand("make deploy"));

    const PinnedShortcut gone = PinnedShortcut::custom(QUuid::createUuid());
    EXPECT_EQ(gone.resolvedTitle(customs), "(Deleted)");
    EXPECT_EQ(gone.resolvedSymbol(customs), "");
    EXPECT_FALSE(gone.action(customs));

    for (const PinnedShortcut& pinned : {interrupt, home, deploy})
        EXPECT_EQ(PinnedShortcut::fromJson(pinned.toJson()), pinned);
    EXPECT_EQ(deploy.toJson().value("customID").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    for (const char* bad : {R"({"type": "widget"})", R"({"type": "builtin"})", R"({"type": "custom", "customID": "nope"})"})
        EXPECT_FALSE(PinnedShortcut::fromJson(object(bad))) << bad;
}

TEST(CustomShortcutTest, JsonWithAndWithoutChord)
{
    const CustomShortcut plain{QUuid::createUuid(), "List", "ls -la", std::nullopt};
    EXPECT_FALSE(plain.toJson().contains("chord"));
    EXPECT_EQ(CustomShortcut::fromJson(plain.toJson()), plain);
    const CustomShortcut chorded{QUuid::createUuid(), "Deploy", "make", ShortcutChord{"j", {Modifier::control, Modifier::option}}};
    EXPECT_EQ(CustomShortcut::fromJson(chorded.toJson()), chorded);
    EXPECT_EQ(chorded.toJson().value("id").toString(), chorded.id.toString(QUuid::WithoutBraces).toUpper());

    QJsonObject nullChord = plain.toJson();
    nullChord.insert("chord", QJsonValue::Null);
    EXPECT_EQ(CustomShortcut::fromJson(nullChord), plain);
    QJsonObject badChord = plain.toJson();
    badChord.insert("chord", object(R"({"keyEquivalent": "k", "modifiers": ["hyper"]})"));
    EXPECT_FALSE(CustomShortcut::fromJson(badChord));
    QJsonObject noName = plain.toJson();
    noName.remove("name");
    EXPECT_FALSE(CustomShortcut::fromJson(noName));
}

TEST(ShortcutActionTest, BuiltinsInMenuOrderWithTheirBytes)
{
    const QList<ShortcutAction>& builtins = ShortcutAction::builtins();
    ASSERT_EQ(builtins.size(), 8);
    const char bytes[] = {0x03, 0x0c, 0x04, 0x15, 0x01, 0x05, 0x17};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(builtins[i].kind.controlByte(), bytes[i]) << builtins[i].title.toStdString();
    EXPECT_EQ(builtins[7].title, "Home Directory");
    EXPECT_EQ(builtins[7].symbol, "cd ~");
    EXPECT_FALSE(builtins[7].kind.controlByte());
}

} // namespace
