#include "support/StoreFixture.h"

#include "AppDelegate.h"
#include "App/LaunchArguments.h"
#include "App/MainWindowPresenter.h"
#include "Platform/SingleInstance.h"
#include "Services/SessionQuitGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

TEST(AppDelegateTest, QuittingAsksOnlyWhileJobsRunAndReturnOrEscapeCancel)
{
    StoreFixture fixture;
    SessionQuitGuard guard;
    AppDelegate delegate(&guard);
    int asked = 0;
    std::optional<int> key;
    delegate.runAlert = [&](QMessageBox& alert) {
        ++asked;
        alert.show();
        QTest::keyClick(&alert, Qt::Key(key.value_or(Qt::Key_Escape)));
    };

    // No store yet (the main window never appeared): quit at once.
    EXPECT_TRUE(delegate.applicationShouldTerminate(nullptr));
    guard.setStore(fixture.store.get());
    // Idle shells: no question.
    EXPECT_TRUE(delegate.applicationShouldTerminate(nullptr));
    EXPECT_EQ(asked, 0);

    fixture.markJob(fixture.session(0), QStringLiteral("vim"));
    for (const int pressed : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        key = pressed;
        EXPECT_FALSE(delegate.applicationShouldTerminate(nullptr));
    }
    EXPECT_EQ(asked, 2);

    delegate.runAlert = [](QMessageBox& alert) {
        for (QAbstractButton* button : alert.buttons()) {
            if (button->text() == QStringLiteral("Quit"))
                button->click();
        }
    };
    EXPECT_TRUE(delegate.applicationShouldTerminate(nullptr));
}

TEST(AppDelegateTest, TheQuitAlertListsButtonsCancelFirst)
{
    const auto alert = AppDelegate::makeQuitAlert({QStringLiteral("Quit Quillora?"), QStringLiteral("1 session")}, nullptr);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert->text(), QStringLiteral("Quit Quillora?"));
    EXPECT_FALSE(AppDelegate::alertConfirmsQuit(*alert));
}

TEST(LaunchArgumentsTest, FoldersAndStateFile)
{
    const LaunchArguments parsed = LaunchArguments::parse(
        {"--open-folder", "/a", "b", "~/c", "--write-ui-state", "state.json", "--unknown"}, QStringLiteral("/work"));
    EXPECT_EQ(parsed.openFolders, (QStringList{"/a", "/work/b", "~/c"}));
    EXPECT_EQ(parsed.uiStatePath, QStringLiteral("/work/state.json"));
    EXPECT_EQ(LaunchArguments::parse({}, "/"), LaunchArguments());
}

TEST(MainWindowPresenterTest, FrontsAKnownWindowOrOpensOneOnce)
{
    MainWindowPresenter presenter;
    int opened = 0;
    presenter.setOpenWindow([&] { ++opened; });
    presenter.present();
    presenter.present();  // an opening is under way
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(presenter.isOpeningWindow());

    QWidget window;
    window.show();
    presenter.setWindow(&window);
    EXPECT_FALSE(presenter.isOpeningWindow());
    window.showMinimized();
    presenter.present();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(opened, 1);

    window.close();
    presenter.present();
    EXPECT_EQ(opened, 2);
}

TEST(SingleInstanceTest, MessagesRoundTripAndBadOnesAreRefused)
{
    const SingleInstance::Message message{{"--open-folder", "/tmp/a b", "\u00e9"}, "/home/x"};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(message)), message);
    EXPECT_FALSE(SingleInstance::decode("{\"arguments\": [1], \"workingDirectory\": \"/\"}"));
    EXPECT_FALSE(SingleInstance::decode("not json"));
}

TEST(SingleInstanceTest, ASecondClaimHandsItsArgumentsToTheFirst)
{
    const std::optional<QString> path = SingleInstance::socketPath(QStringLiteral("/usr/bin/env"));
    ASSERT_TRUE(path) << "no private runtime folder";
    // The same executable gives the same socket; another gives another.
    EXPECT_EQ(SingleInstance::socketPath(QStringLiteral("/usr/bin/env")), path);
    EXPECT_NE(SingleInstance::socketPath(QStringLiteral("/usr/bin/true")), path);

    QString error;
    ASSERT_EQ(SingleInstance::claim(*path, {}, 1000, &error), SingleInstance::Outcome::primary) << error.toStdString();
    SingleInstance server(*path);
    ASSERT_TRUE(server.listen(&error)) << error.toStdString();
    QSignalSpy received(&server, &SingleInstance::messageReceived);

    const SingleInstance::Message message{{"--open-folder", "/tmp"}, "/"};
    std::atomic<int> outcome{-1};
    std::thread second([&] { outcome = int(SingleInstance::claim(*path, message, 10000)); });
    QElapsedTimer waited;
    waited.start();
    while (outcome < 0 && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    second.join();
    EXPECT_EQ(outcome, int(SingleInstance::Outcome::forwarded));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.first().first().value<SingleInstance::Message>(), message);
}

} // namespace
