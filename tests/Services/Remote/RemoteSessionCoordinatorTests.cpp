#include "Models/RemoteSessionState.h"
#include "Services/Remote/RemoteSessionCoordinator.h"

#include <gtest/gtest.h>

namespace {

// What the session views read of a session's remote state goes when the store tears the remote
// session down (close, restart, the shell's exit), and output clears the unresponsive mark.
TEST(RemoteSessionCoordinator, ShutdownLeavesNoRemoteStateBehind)
{
    RemoteSessionState state;
    RemoteSessionCoordinator coordinator(nullptr, &state, {});
    state.setIdentity(RemoteShellIdentity{RemoteShellScript::Shell::Zsh, QStringLiteral("5.9"), QStringLiteral("al"),
                                          QStringLiteral("db1.example.org"), QStringLiteral("/home/al")});
    state.setConnection(RemoteLaunchDescription{QStringLiteral("db1"), QStringLiteral("ssh db1"), QStringLiteral("db1")});
    state.setWorkingDirectory(QStringLiteral("/home/al/src"));
    state.setUnresponsive(true);

    coordinator.noteOutput();
    EXPECT_FALSE(state.isUnresponsive());

    coordinator.shutdown();
    EXPECT_FALSE(state.identity().has_value());
    EXPECT_FALSE(state.connection().has_value());
    EXPECT_FALSE(state.workingDirectory().has_value());
    EXPECT_TRUE(state.transfers().isEmpty());
    EXPECT_FALSE(coordinator.hasClient());
    EXPECT_FALSE(coordinator.launchDescription().has_value());
}

} // namespace
