#include "Models/RemoteReconnectOffer.h"
#include "Models/SessionActivityState.h"
#include "Models/SessionExitStatus.h"
#include "Models/TerminalSession.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <csignal>
#include <functional>

TEST(SessionExitStatus, SummaryFollowsTheWaitStatus)
{
    const struct {
        std::optional<std::int32_t> raw;
        const char* summary;
    } cases[] = {
        {std::nullopt, "The shell stopped unexpectedly."},
        {0x137F, "The shell stopped unexpectedly."},  // a stopped process, not an exit
        {0x7F, "The shell stopped unexpectedly."},
        {0, "The shell exited."},
        {256, "The shell exited with code 1."},
        {255 << 8, "The shell exited with code 255."},
        {9, "The shell was stopped by signal 9 (Killed)."},
        {0x86, "The shell was stopped by signal 6 (Aborted)."},  // with the core-dump bit
        {100, "The shell was stopped by signal 100 (unknown)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw ? *c.raw : -1);
        EXPECT_EQ(SessionExitStatus{c.raw}.summary(), QString::fromUtf8(c.summary));
    }
    EXPECT_EQ(SessionExitStatus{SIGRTMIN + 2}.summary(),
              QStringLiteral("The shell was stopped by signal %1 (Real-time signal 2).").arg(SIGRTMIN + 2));
}

TEST(SessionExitStatus, ComparesTheRawStatus)
{
    EXPECT_EQ(SessionExitStatus{}, SessionExitStatus{std::nullopt});
    EXPECT_EQ(SessionExitStatus{256}, SessionExitStatus{256});
    EXPECT_NE(SessionExitStatus{0}, SessionExitStatus{});
}

TEST(RemoteReconnectOffer, EveryOfferIsNewAndReasonsCompareTheirText)
{
    using Reason = RemoteReconnectOffer::Reason;
    const auto first = RemoteReconnectOffer::make(QStringLiteral("build"), QStringLiteral("ssh build"), Reason::relaunched());
    const auto second = RemoteReconnectOffer::make(QStringLiteral("build"), QStringLiteral("ssh build"), Reason::relaunched());
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.id.isNull());
    auto copy = first;
    EXPECT_EQ(copy, first);
    copy.reason = Reason::connectionLost(QStringLiteral("The connection was reset."));
    EXPECT_NE(copy, first);

    EXPECT_EQ(Reason::connectionLost(QStringLiteral("a")), Reason::connectionLost(QStringLiteral("a")));
    EXPECT_NE(Reason::connectionLost(QStringLiteral("a")), Reason::connectionLost(QStringLiteral("b")));
    EXPECT_NE(Reason::connectionLost(QString()), Reason::relaunched());
}

TEST(SessionActivityState, RawValues)
{
    EXPECT_EQ(SessionActivityStates::rawValue(SessionActivityState::Active), QStringLiteral("active"));
    EXPECT_EQ(SessionActivityStates::fromRawValue(QStringLiteral("idle")), SessionActivityState::Idle);
    EXPECT_EQ(SessionActivityStates::fromRawValue(QStringLiteral("Idle")), std::nullopt);
}

namespace {

TerminalSession::Setup plainSetup()
{
    return {.id = QUuid::createUuid(),
            .name = QStringLiteral("Terminal 1"),
            .currentDirectory = QStringLiteral("/home/me"),
            .createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC)};
}

} // namespace

TEST(TerminalSession, StartsAtTheInitialValues)
{
    const auto setup = plainSetup();
    TerminalSession session(setup);
    EXPECT_EQ(session.id(), setup.id);
    EXPECT_EQ(session.activityState(), SessionActivityState::Idle);
    EXPECT_FALSE(session.isRunning());
    EXPECT_FALSE(session.isDropTargeted());
    EXPECT_TRUE(session.prefersCodebaseExpanded());
    EXPECT_TRUE(session.expandedCodebaseRelativePaths().isEmpty());
    EXPECT_FALSE(session.codebaseRoot());
    EXPECT_TRUE(session.currentCommand().isEmpty());
    EXPECT_FALSE(session.isSSH());
    EXPECT_FALSE(session.remoteDisplayName());
    EXPECT_FALSE(session.reconnectOffer());
    EXPECT_FALSE(session.nameBeforeRemote());
    EXPECT_FALSE(session.nameLockedByUser());
    EXPECT_FALSE(session.exitStatus());
    EXPECT_EQ(session.lastActivityAt(), setup.createdAt);
    EXPECT_EQ(session.shellStartedAt(), setup.createdAt);

    auto restored = plainSetup();
    restored.codebaseRoot = SessionCodebaseRoot{QStringLiteral("/srv/app"), QByteArray("mark")};
    restored.prefersCodebaseExpanded = false;
    restored.expandedCodebaseRelativePaths = {QStringLiteral("src")};
    TerminalSession restoredSession(restored);
    EXPECT_EQ(restoredSession.codebaseRoot(), restored.codebaseRoot);
    EXPECT_FALSE(restoredSession.prefersCodebaseExpanded());
    EXPECT_EQ(restoredSession.expandedCodebaseRelativePaths(), restored.expandedCodebaseRelativePaths);
}

TEST(TerminalSession, AnnouncesOnlyRealChanges)
{
    TerminalSession session(plainSetup());
    const auto offer = RemoteReconnectOffer::make(QStringLiteral("build"), QStringLiteral("ssh build"),
                                                  RemoteReconnectOffer::Reason::relaunched());
    // Each case assigns a value that differs from the initial one.
    const struct {
        const char* property;
        std::function<void()> assign;
    } cases[] = {
        {"name", [&] { session.setName(QStringLiteral("build")); }},
        {"currentDirectory", [&] { session.setCurrentDirectory(QStringLiteral("/tmp")); }},
        {"activityState", [&] { session.setActivityState(SessionActivityState::Active); }},
        {"isRunning", [&] { session.setRunning(true); }},
        {"isDropTargeted", [&] { session.setDropTargeted(true); }},
        {"codebaseRoot", [&] { session.setCodebaseRoot(SessionCodebaseRoot{QStringLiteral("/srv"), std::nullopt}); }},
        {"prefersCodebaseExpanded", [&] { session.setPrefersCodebaseExpanded(false); }},
        {"expandedCodebaseRelativePaths", [&] { session.setExpandedCodebaseRelativePaths({QStringLiteral("a")}); }},
        {"currentCommand", [&] { session.setCurrentCommand(QStringLiteral("ls")); }},
        {"isSSH", [&] { session.setSSH(true); }},
        {"remoteDisplayName", [&] { session.setRemoteDisplayName(QString()); }},  // empty, but present
        {"reconnectOffer", [&] { session.setReconnectOffer(offer); }},
        {"nameLockedByUser", [&] { session.setNameLockedByUser(true); }},
        {"exitStatus", [&] { session.setExitStatus(SessionExitStatus{}); }},  // no status, but present
    };
    const QMetaObject* meta = session.metaObject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const QMetaProperty property = meta->property(meta->indexOfProperty(c.property));
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy spy(&session, property.notifySignal());
        c.assign();
        c.assign();
        EXPECT_EQ(spy.count(), 1);
    }

    // A new offer for the same destination is a change.
    QSignalSpy offers(&session, &TerminalSession::reconnectOfferChanged);
    session.setReconnectOffer(RemoteReconnectOffer::make(offer.displayName, offer.launchCommand, offer.reason));
    session.setReconnectOffer(std::nullopt);
    EXPECT_EQ(offers.count(), 2);
}
