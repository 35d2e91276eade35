#include "Views/Toolbar/ShortcutMenuView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

QStringList itemTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

TEST(ShortcutMenuViewTest, ListsBuiltinsThenCustomShortcutsAndReportsTheChoice)
{
    ShortcutMenuView view;
    EXPECT_EQ(view.text(), "Shortcuts");
    EXPECT_EQ(view.toolTip(), "Terminal shortcuts");
    const QStringList builtins{"Interrupt (Ctrl+C)",   "Clear Screen (Ctrl+L)", "EOF (Ctrl+D)",
                               "Delete Line (Ctrl+U)", "Line Start (Ctrl+A)",   "Line End (Ctrl+E)",
                               "Delete Word (Ctrl+W)", "Home Directory (cd ~)"};
    EXPECT_EQ(itemTexts(view.shortcutMenu()), builtins);

    const CustomShortcut deploy{QUuid::createUuid(), "Deploy & test", "make deploy",
                                ShortcutChord{"j", {ShortcutModifier::control, ShortcutModifier::option}}};
    const CustomShortcut list{QUuid::createUuid(), "List", "ls -la", std::nullopt};
    view.setCustomShortcuts({deploy, list});
    EXPECT_EQ(itemTexts(view.shortcutMenu()), (builtins + QStringList{"--", "Deploy && test (Ctrl+Alt+J)", "List"}));

    std::optional<ShortcutAction> chosen;
    view.onSelect = [&](const ShortcutAction& action) { chosen = action; };
    view.shortcutMenu()->actions().at(9)->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, deploy.id);
    EXPECT_EQ(chosen->kind, ShortcutKind::makeCommand("make deploy"));
    view.shortcutMenu()->actions().at(0)->trigger();
    EXPECT_EQ(chosen->kind, ShortcutKind::make(ShortcutKind::Type::interrupt));

    view.setCustomShortcuts({});
    EXPECT_EQ(itemTexts(view.shortcutMenu()), builtins);
}

} // namespace
