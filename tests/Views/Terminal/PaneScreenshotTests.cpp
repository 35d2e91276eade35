// Takes the picture of the terminal pane kept in docs/screenshots: a real zsh whose shell has
// ended, with its exit banner, and the find bar open on a search. Runs only when
// QUILLORA_SCREENSHOT names the PNG to write, under a real display:
//
//   QT_QPA_PLATFORM=xcb QUILLORA_SCREENSHOT=docs/screenshots/terminal-pane.png
//     xvfb-run -a -s "-screen 0 1280x800x24" build/tests/test_views_terminal --gtest_filter='PaneScreenshot.*'
#include "Models/TerminalSession.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionStore.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Views/Terminal/TerminalContainerView.h"
#include "Views/Terminal/TerminalDetailView.h"
#include "Views/Terminal/TerminalFindController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(PaneScreenshot, exitBannerAndFindBar)
{
    const QString output = qEnvironmentVariable("QUILLORA_SCREENSHOT");
    if (output.isEmpty())
        GTEST_SKIP() << "set QUILLORA_SCREENSHOT to the PNG to write";
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";

    QTemporaryDir root;
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    SSHPreferences ssh(defaults);
    SessionStore::Options options;
    options.appSupportDirectory = root.path() + QStringLiteral("/support");
    options.defaults = &defaults;
    options.sshPreferences = &ssh;
    SessionStore store(options);
    ASSERT_TRUE(store.bootstrapConfiguration()) << "the bootstrap script must ship";
    TerminalSession* session = store.sessions().first();
    const QUuid id = session->id();

    TerminalDetailView detail(store, session, QUuid::createUuid());
    detail.setWindowTitle(QStringLiteral("Quillora"));
    detail.resize(1000, 560);
    detail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&detail));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isAtIdlePrompt(id); }, 160000));

    // Runs a line and waits for its last output and the next prompt.
    const auto run = [&](const QString& line, const QString& lastOutput) {
        QTest::qWait(300); // the line editor starts after the prompt is reported
        store.sendText(line, id, {.before = {}, .pressesReturn = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.terminalView(id)->bufferText().contains(lastOutput) && store.isAtIdlePrompt(id); },
                                    15000));
    };
    run(QStringLiteral("print -r -- 'Searching the build log for warnings'"), QStringLiteral("\nSearching"));
    run(QStringLiteral("for step in configure compile link test; do print -r -- \"[$step] done, 0 warnings\"; done"),
        QStringLiteral("[test] done"));
    run(QStringLiteral("print -r -- 'summary: 4 steps, 0 warnings, 0 errors'"), QStringLiteral("\nsummary:"));

    detail.pane()->openFindBar();
    detail.pane()->findController()->setQuery(QStringLiteral("warnings"));
    QTest::qWait(400);
    detail.pane()->findController()->findNext();

    store.sendText(QStringLiteral("exit 3"), id, {.before = {}, .pressesReturn = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->exitStatus().has_value(); }, 160000));
    QTest::qWait(800); // the banners' entrance animations
    QDir().mkpath(QFileInfo(output).path());
    ASSERT_TRUE(detail.grab().save(output, "PNG"));
}

} // namespace
