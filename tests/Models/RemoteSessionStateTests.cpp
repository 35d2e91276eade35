#include "Models/RemoteSessionState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

RemoteTransfer transfer(const QString& id, RemoteTransfer::Status status, const QString& localPath = "/d/f",
                        RemoteTransfer::Direction direction = RemoteTransfer::Direction::download)
{
    RemoteTransfer t;
    t.id = id;
    t.direction = direction;
    t.remotePath = "/r/" + id;
    t.localPath = localPath;
    t.status = status;
    return t;
}

QStringList ids(const QList<RemoteTransfer>& transfers)
{
    QStringList result;
    for (const RemoteTransfer& t : transfers)
        result << t.id;
    return result;
}

using Status = RemoteTransfer::Status;

TEST(RemoteSessionState, resetKeepsOnlySettledTransfersAndForgetsTheRest)
{
    RemoteSessionState state;
    state.setConnection(RemoteLaunchDescription{"db1", "ssh db1", std::nullopt});
    state.setIntegration(RemoteIntegrationStatus::unavailable("The remote shell didn't finish setting up.", true));
    state.setIdentity(RemoteShellIdentity{RemoteShellScript::Shell::Zsh, "5.9", "u", "db1", "/home/u"});
    state.setTreeRoot(QStringLiteral("/home/u"));
    state.setListings({{"/home/u", RemoteDirectoryListing{"/home/u", {}, 0}}});
    state.setExpandedPaths({"/home/u"});
    state.setTransfers({transfer("a", Status::waiting()), transfer("b", Status::finished()),
                        transfer("c", Status::running()), transfer("d", Status::failed("Disconnected"))});
    state.setEditedFiles({{"/r/x", "/l/x"}});
    state.setWaitingForPrompt(true);
    state.setUnresponsive(true);

    state.reset();
    EXPECT_FALSE(state.connection());
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::connecting());
    EXPECT_FALSE(state.identity());
    EXPECT_FALSE(state.treeRoot());
    EXPECT_TRUE(state.listings().isEmpty());
    EXPECT_TRUE(state.expandedPaths().isEmpty());
    EXPECT_EQ(ids(state.transfers()), (QStringList{"b", "d"}));
    EXPECT_TRUE(state.editedFiles().isEmpty());
    EXPECT_FALSE(state.isWaitingForPrompt());
    EXPECT_FALSE(state.isUnresponsive());
}

TEST(RemoteSessionState, clearFileSystemLeavesConnectionIntegrationTransfersAndEdits)
{
    RemoteSessionState state;
    const RemoteLaunchDescription connection{"db1", "ssh db1", std::nullopt};
    state.setConnection(connection);
    state.setIntegration(RemoteIntegrationStatus::active());
    state.setTransfers({transfer("a", Status::running())});
    state.setEditedFiles({{"/r/x", "/l/x"}});
    state.setWorkingDirectory(QStringLiteral("/srv"));
    state.setLoadingPaths({"/srv"});
    state.setListingFailures({{"/root", RemoteShellStatus::Kind::Denied}});

    state.clearFileSystem();
    EXPECT_EQ(state.connection(), connection);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::active());
    EXPECT_EQ(ids(state.transfers()), QStringList{"a"});
    EXPECT_EQ(state.editedFiles().size(), 1);
    EXPECT_FALSE(state.workingDirectory());
    EXPECT_TRUE(state.loadingPaths().isEmpty());
    EXPECT_TRUE(state.listingFailures().isEmpty());
}

TEST(RemoteSessionState, removeSettledDownloadsMatchesTheResolvedFile)
{
    RemoteSessionState state;
    state.setTransfers({
        transfer("running", Status::running(), "/home/u/Downloads/f"),
        transfer("upload", Status::finished(), "/home/u/Downloads/f", RemoteTransfer::Direction::upload),
        transfer("dotdot", Status::finished(), "/home/u/x/../Downloads/./f"),
        transfer("other", Status::cancelled(), "/home/u/Downloads/g"),
    });
    state.removeSettledDownloads("/home/u/Downloads/f");
    EXPECT_EQ(ids(state.transfers()), (QStringList{"running", "upload", "other"}));
}

TEST(RemoteSessionState, announcesOnlyRealChanges)
{
    RemoteSessionState state;
    QSignalSpy integration(&state, &RemoteSessionState::integrationChanged);
    QSignalSpy listings(&state, &RemoteSessionState::listingsChanged);
    state.setIntegration(RemoteIntegrationStatus::connecting());
    state.setListings({});
    EXPECT_EQ(integration.count(), 0);
    EXPECT_EQ(listings.count(), 0);
    state.setIntegration(RemoteIntegrationStatus::unavailable("x", true));
    state.setIntegration(RemoteIntegrationStatus::unavailable("x", false));
    EXPECT_EQ(integration.count(), 2);
    state.reset(); // integration back to connecting: one change; nothing else was set
    EXPECT_EQ(integration.count(), 3);
    EXPECT_EQ(listings.count(), 0);
}

TEST(RemoteEditedFile, identityIsTheRemotePath)
{
    const RemoteEditedFile a{"/r/x", "/l/1/x"};
    const RemoteEditedFile b{"/r/x", "/l/2/x"};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

} // namespace
