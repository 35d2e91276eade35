/*
 * Checks when ManPageService shows a page by itself, when it takes one away and how it treats a
 * page the user asked for. Typed lines go in through updateCurrentCommand() and take effect only
 * after a delay, while showFor() acts at once. The tests advance a ManualClock to the exact
 * millisecond instead of waiting. Each call of make() builds a new service on settings held in
 * memory, and all of these services share one set of command descriptions.
 */
#include "Services/ManPageService.h"

#include "CommandSearchFixtures.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/CommandDescriptionService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace CommandSearchFixtures;
using namespace std::chrono_literals;

namespace {

// ls and tar have documentation, echo has none, stat only an empty examples list.
CommandDescriptionService& descriptions()
{
    // Built on first use and alive until the program ends, so the plain pointer handed to each
    // service stays valid.
    static CommandDescriptionService service(commands(R"(
        {"name": "ls", "description": "List the files", "usage": "ls [options] [path]", "options": [{"flag": "-l", "description": "long"}]},
        {"name": "tar", "description": "Archives", "options": [], "examples": ["tar -xzf a.tgz"]},
        {"name": "echo", "description": "Print text"},
        {"name": "stat", "description": "File status", "examples": []}
    )"));
    return service;
}

class ManPageServiceTest : public ::testing::Test {
protected:
    // Replaces the service of an earlier call, so references returned before are dead afterwards.
    // Tests that call it in a loop go through the service member or take the new reference.
    ManPageService& make(QVariantMap stored = {})
    {
        defaults = std::make_unique<UserDefaults>(std::make_unique<MemoryDefaultsStore>(std::move(stored)));
        service = std::make_unique<ManPageService>(defaults.get(), &descriptions(), &clock);
        return *service;
    }

    // Tells which page is held, not whether it is visible: after hiding, the name is still there.
    // Empty when there has been no page.
    QString shownName() const { return service->currentManPage() ? service->currentManPage()->name : QString(); }

    // The order matters: members are destroyed from the last to the first, so the service goes
    // before the settings and the clock it points to.
    ManualClock clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ManPageService> service;
};

TEST_F(ManPageServiceTest, readsTheSettingsWithTheirDefaults)
{
    struct Case {
        QVariantMap stored;
        bool enabled;
        bool autoShow;
        ManPageDisplayMode mode;
    };
    // Values of the wrong type or spelling count as not set. "sidepanel" with a small p and the
    // number 1 give popover, and the string "false" and the number 0 leave the switches on. Only a
    // real boolean false turns them off.
    const Case cases[] = {
        {{}, true, true, ManPageDisplayMode::popover},
        {{{"manPageDisplayMode", "sidePanel"}}, true, true, ManPageDisplayMode::sidePanel},
        {{{"manPageDisplayMode", "sidepanel"}}, true, true, ManPageDisplayMode::popover},
        {{{"manPageDisplayMode", 1}}, true, true, ManPageDisplayMode::popover},
        {{{"manPageEnabled", "false"}, {"manPageAutoShowEnabled", 0}}, true, true, ManPageDisplayMode::popover},
        {{{"manPageEnabled", false}, {"manPageAutoShowEnabled", false}}, false, false, ManPageDisplayMode::popover},
    };
    for (const Case& c : cases) {
        ManPageService& pages = make(c.stored);
        EXPECT_EQ(pages.isEnabled(), c.enabled);
        EXPECT_EQ(pages.autoShowEnabled(), c.autoShow);
        EXPECT_EQ(pages.displayMode(), c.mode);
    }
    ManPageService& pages = make();
    // The setters write through to the settings at once, using the same spelling that is accepted
    // when reading.
    pages.setDisplayMode(ManPageDisplayMode::sidePanel);
    EXPECT_EQ(defaults->stringValue("manPageDisplayMode"), std::optional<QString>("sidePanel"));
    pages.setAutoShowEnabled(false);
    EXPECT_EQ(defaults->boolValue("manPageAutoShowEnabled"), std::optional<bool>(false));
}

TEST_F(ManPageServiceTest, looksUpOnce300msAfterTheLastChange)
{
    ManPageService& pages = make();
    QSignalSpy shown(&pages, &ManPageService::currentManPageChanged);
    // The changes come 100 ms apart and each starts the wait again. "ls -" would be worth a lookup
    // too, but is replaced before its 300 ms are over.
    for (const char* line : {"l", "ls", "ls ", "ls -", "ls -l"}) {
        pages.updateCurrentCommand(QString::fromLatin1(line));
        clock.advance(100ms);
    }
    EXPECT_FALSE(pages.isShowingManPage());
    // The loop ended 100 ms after the last change, so this makes 299 ms, and the next step reaches
    // 300.
    clock.advance(199ms);
    EXPECT_FALSE(pages.isShowingManPage());
    clock.advance(1ms);
    EXPECT_TRUE(pages.isShowingManPage());
    EXPECT_TRUE(pages.wasAutoShown());
    EXPECT_EQ(shownName(), "ls");
    // A single signal shows that no lookup took place for the lines in between.
    EXPECT_EQ(shown.count(), 1);

    struct Case {
        const char* line;
        bool looksUp;
    };
    // White space around the line does not count: "ls" with four blanks is six characters long and
    // still treated like the bare "ls". "ls -" is enough for a lookup, and a line starting with #
    // is not.
    for (const Case& c : {Case{"ls", false}, Case{"ls    ", false}, Case{"  ls\t", false}, Case{"ls -", true}, Case{"# list", false}}) {
        // A new service for each case, so that neither a page nor a pending lookup of the case
        // before can change the result.
        make();
        service->updateCurrentCommand(QString::fromLatin1(c.line));
        // Pending is set as soon as the line is accepted, before the 300 ms have passed.
        EXPECT_EQ(service->pendingCommand().has_value(), c.looksUp) << c.line;
        clock.advance(300ms);
        EXPECT_EQ(service->isShowingManPage(), c.looksUp) << c.line;
    }
}

TEST_F(ManPageServiceTest, automaticPagesFollowTheLineAndRequestedPagesStay)
{
    ManPageService& pages = make();
    pages.updateCurrentCommand("tar -x");
    clock.advance(300ms);
    ASSERT_TRUE(pages.isShowingManPage());
    // An undocumented command takes an automatic page away.
    pages.updateCurrentCommand("echo hi");
    clock.advance(300ms);
    EXPECT_FALSE(pages.isShowingManPage());
    EXPECT_EQ(shownName(), "tar") << "the last page is kept";

    // A documented command again, then the line cleared: gone 0.5 s later...
    pages.updateCurrentCommand("stat x");  // only an empty examples list: documented
    clock.advance(300ms);
    ASSERT_TRUE(pages.isShowingManPage());
    EXPECT_EQ(shownName(), "stat");
    pages.updateCurrentCommand("");
    // 499 ms and then 1 ms more pin the delay before hiding to exactly 500 ms.
    clock.advance(499ms);
    EXPECT_TRUE(pages.isShowingManPage());
    clock.advance(1ms);
    EXPECT_FALSE(pages.isShowingManPage());
    // ...unless a documented line is typed again within those 0.5 s.
    pages.updateCurrentCommand("ls -l");
    clock.advance(300ms);
    // Too short for a lookup, so it starts the countdown to hiding, just as an empty line does.
    pages.updateCurrentCommand("l");
    clock.advance(200ms);
    pages.updateCurrentCommand("ls -a");
    // 200 + 300 ms is the moment when the hiding started by "l" would have been due. The page
    // stays, so the new line has cancelled it.
    clock.advance(300ms);
    EXPECT_TRUE(pages.isShowingManPage());

    // On request: any description, kept through short, "#" and undocumented lines.
    pages.hide();
    // echo has a description but neither options nor examples, so typing it never brings up a
    // page, while a request does, and without any delay.
    pages.showFor("echo hello");
    EXPECT_TRUE(pages.isShowingManPage());
    EXPECT_FALSE(pages.wasAutoShown());
    for (const char* line : {"", "#find", "e", "echo x"}) {
        pages.updateCurrentCommand(QString::fromLatin1(line));
        // A full second is longer than both the 300 ms for a lookup and the 500 ms for hiding, so
        // each line has had its chance to remove the page.
        clock.advance(1s);
    }
    EXPECT_TRUE(pages.isShowingManPage());
    EXPECT_EQ(shownName(), "echo");
    // A documented typed command replaces it and makes it automatic.
    pages.updateCurrentCommand("tar -c");
    clock.advance(300ms);
    EXPECT_EQ(shownName(), "tar");
    EXPECT_TRUE(pages.wasAutoShown());

    // The request on a line without description changes nothing.
    pages.showFor("unknowncmd --x");
    EXPECT_EQ(shownName(), "tar");
    // A blank request is ignored too and does not hide what is shown.
    pages.showFor("   ");
    EXPECT_TRUE(pages.isShowingManPage());
}

// The two switches reach differently far: without automatic showing a request still works, but
// with the whole feature off it does nothing either.
TEST_F(ManPageServiceTest, switchedOffOrWithoutAutoShow)
{
    ManPageService& pages = make();
    pages.setAutoShowEnabled(false);
    pages.updateCurrentCommand("ls -l");
    // Well past the 300 ms after which a lookup would have shown the page.
    clock.advance(1s);
    EXPECT_FALSE(pages.isShowingManPage());
    pages.showFor("ls -l");
    EXPECT_TRUE(pages.isShowingManPage()) << "the request does not depend on automatic showing";

    pages.setEnabled(false);
    EXPECT_FALSE(pages.isShowingManPage()) << "switching off hides the page";
    EXPECT_EQ(defaults->boolValue("manPageEnabled"), std::optional<bool>(false));
    pages.showFor("ls -l");
    EXPECT_FALSE(pages.isShowingManPage());
}

} // namespace
