#include "Services/SessionQuitGuard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QList<RunningSessionJob> runningSessions(int count)
{
    QList<RunningSessionJob> running;
    for (int i = 1; i <= count; ++i)
        running.append({QStringLiteral("Terminal %1").arg(i), SessionForegroundJob{pid_t(100 + i), QStringLiteral("job%1").arg(i)}});
    return running;
}

class FakeStore final : public QObject, public RunningSessionJobsSource {
    Q_OBJECT
    Q_INTERFACES(RunningSessionJobsSource)

public:
    QList<RunningSessionJob> runningSessionJobs() override { return running; }
    QList<RunningSessionJob> running;
};

} // namespace

TEST(SessionQuitGuard, WordsTheConfirmation)
{
    EXPECT_EQ(SessionQuitGuard::confirmation({}), std::nullopt);

    const auto one = SessionQuitGuard::confirmation(runningSessions(1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, QStringLiteral("Quit Quillora?"));
    EXPECT_EQ(one->message, QStringLiteral("1 session is still running:\n"
                                           "\u2022  Terminal 1 \u2014 job1\n"
                                           "\n"
                                           "Quitting ends them."));

    const auto seven = SessionQuitGuard::confirmation(runningSessions(7));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->title, QStringLiteral("Quit Quillora?"));
    EXPECT_EQ(seven->message, QStringLiteral("7 sessions are still running:\n"
                                             "\u2022  Terminal 1 \u2014 job1\n"
                                             "\u2022  Terminal 2 \u2014 job2\n"
                                             "\u2022  Terminal 3 \u2014 job3\n"
                                             "\u2022  Terminal 4 \u2014 job4\n"
                                             "\u2022  Terminal 5 \u2014 job5\n"
                                             "\u2026and 2 more\n"
                                             "\n"
                                             "Quitting ends them."));

    const auto five = SessionQuitGuard::confirmation(runningSessions(5));
    ASSERT_TRUE(five);
    EXPECT_TRUE(five->message.endsWith(QStringLiteral("\u2022  Terminal 5 \u2014 job5\n\nQuitting ends them.")));
}

TEST(SessionQuitGuard, AsksTheStoreItHoldsWeakly)
{
    SessionQuitGuard guard;
    EXPECT_EQ(guard.confirmationForQuit(), std::nullopt);

    QObject notAStore;
    guard.setStore(&notAStore);
    EXPECT_EQ(guard.store(), nullptr);

    auto store = std::make_unique<FakeStore>();
    guard.setStore(store.get());
    EXPECT_EQ(guard.confirmationForQuit(), std::nullopt);  // no jobs
    store->running = runningSessions(2);
    EXPECT_EQ(guard.confirmationForQuit(), SessionQuitGuard::confirmation(store->running));

    store.reset();
    EXPECT_EQ(guard.store(), nullptr);
    EXPECT_EQ(guard.confirmationForQuit(), std::nullopt);
}

#include "SessionQuitGuardTests.moc"
