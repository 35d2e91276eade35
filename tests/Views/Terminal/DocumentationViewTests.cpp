// The documentation views: tab rules, placeholders, example labels, the card following the
// service, and the one-line capsule.
#include "Views/Terminal/ManPagePanelView.h"

#include "Models/TerminalSession.h"
#include "PaneTestStore.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/ManPageService.h"
#include "Views/Terminal/CommandSuggestionOverlay.h"
#include "Views/Terminal/InlineDescriptionView.h"
#include "Views/Terminal/ManPagePopoverView.h"
#include "Views/Terminal/ManPageSectionListView.h"
#include "Views/Terminal/TerminalContainerView.h"
#include "Views/Terminal/TerminalDetailView.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Section = ManPageSectionListView::Section;

CommandDescription page(std::optional<QString> usage, std::optional<QList<CommandOption>> options,
                        std::optional<QStringList> examples, QString description = QStringLiteral("Does things"))
{
    return CommandDescription{QStringLiteral("cmd"), description, usage, options, examples};
}

TEST(ManPageSectionListViewTest, offersTabsOnlyForSectionsWithContent)
{
    struct Case {
        const char* what;
        CommandDescription page;
        QStringList tabs;
    };
    const Case cases[] = {
        {"name and description only", page(std::nullopt, std::nullopt, std::nullopt), {}},
        {"an empty options list", page(std::nullopt, QList<CommandOption>{}, std::nullopt), {"Description"}},
        {"an empty usage", page(QString(), std::nullopt, std::nullopt), {"Description", "Usage"}},
        {"everything", page("u", QList<CommandOption>{{"-a", "all"}}, QStringList{"x"}), {"Description", "Usage", "Options", "Examples"}},
        {"no description", page("u", std::nullopt, std::nullopt, QString()), {"Usage"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManPageSectionListView::tabTitles(c.page), c.tabs) << c.what;
}

TEST(ManPageSectionListViewTest, showsPlaceholdersAndNumberedExamplesAndKeepsTheSelection)
{
    ManPageSectionListView list(false);
    list.setManPage(page("cmd [x]", QList<CommandOption>{{"-a", "all"}}, QStringList{"cmd a", "cmd b", "cmd c"}));
    EXPECT_EQ(list.shownTexts(), QStringList{"Does things"});
    list.setSelectedSection(Section::examples);
    EXPECT_EQ(list.shownTexts(), (QStringList{"Example 1:", "cmd a", "Example 2:", "cmd b", "Example 3:", "cmd c"}));

    // The page is replaced by one without examples: the selection stays, with its placeholder.
    list.setManPage(page(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(list.selectedSection(), Section::examples);
    EXPECT_EQ(list.shownTexts(), QStringList{"No examples available."});
    list.setSelectedSection(Section::usage);
    EXPECT_EQ(list.shownTexts(), QStringList{"No usage information available."});
    list.setSelectedSection(Section::options);
    EXPECT_EQ(list.shownTexts(), QStringList{"No options information available."});

    // Pressing a tab selects its section.
    list.setManPage(page("u", QList<CommandOption>{{"-a", "all"}}, std::nullopt));
    auto* tab = list.findChild<QPushButton*>(QStringLiteral("man-page-tab-description"));
    ASSERT_NE(tab, nullptr);
    tab->click();
    EXPECT_EQ(list.selectedSection(), Section::description);
}

TEST(ManPagePopoverViewTest, followsTheServiceInCardMode)
{
    ManualClock clock;
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    ManPageService service(&defaults, nullptr, &clock);
    QWidget pane;
    auto* card = new ManPagePopoverView(service, &pane);
    pane.show();
    EXPECT_EQ(card->size(), QSize(400, 300));
    EXPECT_FALSE(card->isPresented());
    service.showFor(QStringLiteral("tar -x"));
    if (!service.currentManPage())
        GTEST_SKIP() << "the shipped command descriptions are not found";
    EXPECT_TRUE(card->isPresented());
    EXPECT_EQ(card->text(), QStringLiteral("tar"));
    service.setDisplayMode(ManPageDisplayMode::sidePanel);
    EXPECT_FALSE(card->isPresented()) << "the side column shows it instead";
    service.setDisplayMode(ManPageDisplayMode::popover);
    EXPECT_TRUE(card->isPresented());
    card->page()->onDismiss();
    EXPECT_FALSE(service.isShowingManPage());
}

TEST(InlineDescriptionViewTest, readsNameDashDescriptionWithOutsideTextEscaped)
{
    InlineDescriptionView view;
    view.setDescription(QStringLiteral("tar"), QStringLiteral("Archives\u202e"));
    EXPECT_EQ(view.text(), QStringLiteral("tar — Archives\\u{202E}"));
}

} // namespace


namespace {

// The terminal area carries command assistance: the suggestion panel and the documentation
// card in its pane, and every change of the typed line reaches the documentation service.
TEST(TerminalDetailViewAssistanceTest, thePaneCarriesSuggestionsAndDocumentation)
{
    PaneTestStore test{PaneTestStore::Controllers::fakes};
    TerminalDetailView detail(*test.store, test.first(), QUuid::createUuid());
    EXPECT_TRUE(qobject_cast<CommandSuggestionOverlay*>(detail.pane()->suggestionOverlay()));
    EXPECT_TRUE(qobject_cast<ManPagePopoverView*>(detail.pane()->documentationPopover()));

    ManPageService& pages = ManPageService::shared();
    pages.hide();
    test.first()->setCurrentCommand(QStringLiteral("tar -x"));
    EXPECT_EQ(pages.pendingCommand(), std::optional<QString>(QStringLiteral("tar -x")));
    test.first()->setCurrentCommand(QString());
    EXPECT_FALSE(pages.pendingCommand().has_value());
}

} // namespace
