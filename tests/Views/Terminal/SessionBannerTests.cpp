// The banners over the terminal: session exit, reconnect and unresponsive server, and the
// transfer row, acting on a store with fake controllers and coordinators.
#include "PaneTestStore.h"

#include "Models/RemoteSessionState.h"
#include "Services/QtPrinters.h"
#include "Views/Chrome/ChromeButton.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Chrome/ChromeSymbolView.h"
#include "Views/Terminal/RemoteSessionBannerView.h"
#include "Views/Terminal/RemoteTransferProgressView.h"
#include "Views/Terminal/SessionExitBannerView.h"
#include "Views/Terminal/TerminalContainerView.h"
#include "Views/Terminal/TerminalDetailView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>

#include <csignal>

namespace {

template <typename T>
T* find(const QWidget& root, const char* identifier)
{
    return root.findChild<T*>(QString::fromLatin1(identifier));
}

class SessionBannerTest : public ::testing::Test {
protected:
    TerminalSession* session() const { return test.first(); }
    FakeTerminalController& controller() const { return test.fakeController(session()); }

    PaneTestStore test{PaneTestStore::Controllers::fakes};
};

TEST_F(SessionBannerTest, theExitBannerSaysHowTheShellEndedAndRestartsOrCloses)
{
    TerminalDetailView detail(*test.store, session(), QUuid::createUuid());
    detail.resize(900, 500);
    auto* banner = find<SessionExitBannerView>(detail, "session-exit-banner");
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isPresented()) << "a running shell has no banner";
    EXPECT_TRUE(banner->isHidden());

    const struct {
        std::optional<int> rawStatus;
        QString summary;
    } endings[] = {
        {0, QStringLiteral("The shell exited.")},  // a clean exit within 3 s keeps the session
        {3 << 8, QStringLiteral("The shell exited with code 3.")},
        {SIGKILL, QStringLiteral("The shell was stopped by signal 9 (%1).").arg(SessionExitStatus::signalDescription(SIGKILL))},
        {std::nullopt, QStringLiteral("The shell stopped unexpectedly.")},
    };
    for (const auto& ending : endings) {
        controller().exitShell(ending.rawStatus);
        ASSERT_TRUE(banner->isPresented());
        EXPECT_EQ(banner->titleLabel()->text(), ending.summary);
        EXPECT_EQ(banner->detailLabel()->text(), "The output above is kept until you restart or close the session.");
        EXPECT_EQ(banner->symbol()->name(), ChromeSymbol::Name::stopCircle);
        EXPECT_EQ(banner->symbol()->color(), ChromePalette::current().warning());
        EXPECT_EQ(banner->geometry().width(), 620) << "at most 620 wide in a wide window";
        EXPECT_EQ(banner->geometry().bottom(), detail.height() - 1 - 16);

        const int starts = static_cast<int>(controller().startedDirectories.size());
        find<ChromeButton>(detail, "session-exit-restart-button")->click();
        EXPECT_EQ(controller().startedDirectories.size(), starts + 1) << "Restart Shell starts a new shell";
        EXPECT_FALSE(banner->isPresented());
        EXPECT_TRUE(banner->isHidden());
    }

    detail.resize(400, 300);
    controller().exitShell(1 << 8);
    EXPECT_EQ(banner->geometry().width(), 400 - 32) << "narrower windows shrink it";

    const QUuid id = session()->id();
    find<ChromeButton>(detail, "session-exit-close-button")->click();
    EXPECT_FALSE(test.store->session(id)) << "Close Session closes it";
}

TEST_F(SessionBannerTest, theReconnectBannerExplainsTheOfferAndActsOnTheStore)
{
    RemoteSessionBannerView view(session(), test.store->remoteState(session()->id()), *test.store);
    auto* banner = find<BannerPanelView>(view, "remote-reconnect-banner");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(view.isHidden());

    session()->setReconnectOffer(RemoteReconnectOffer::make(
        QStringLiteral("build-box"), QStringLiteral("ssh -p 2222 me@build-box"),
        RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("The connection was lost."))));
    EXPECT_FALSE(view.isHidden());
    EXPECT_TRUE(banner->isPresented());
    EXPECT_EQ(banner->titleLabel()->text(), "Disconnected from build-box. The connection was lost.");
    EXPECT_EQ(banner->detailLabel()->text(), "ssh -p 2222 me@build-box");
    EXPECT_EQ(banner->detailLabel()->maximumLines(), 1);
    EXPECT_EQ(banner->detailLabel()->elideMode(), Qt::ElideMiddle);
    EXPECT_EQ(banner->symbol()->name(), ChromeSymbol::Name::boltHorizontalCircle);
    EXPECT_EQ(banner->symbol()->color(), ChromePalette::current().warning());

    find<ChromeButton>(view, "remote-reconnect-dismiss-button")->click();
    EXPECT_FALSE(session()->reconnectOffer());
    EXPECT_FALSE(banner->isPresented());
    banner->presentation()->finish();
    EXPECT_TRUE(view.isHidden()) << "gone once it has left";

    session()->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("db"), QStringLiteral("mosh db"),
                                                            RemoteReconnectOffer::Reason::relaunched()));
    EXPECT_EQ(banner->titleLabel()->text(), "This session was connected to db.");
    EXPECT_EQ(banner->symbol()->name(), ChromeSymbol::Name::arrowClockwiseCircle);
    EXPECT_EQ(banner->symbol()->color(), ChromePalette::current().accent());

    controller().typed.clear();
    find<ChromeButton>(view, "remote-reconnect-button")->click();
    EXPECT_FALSE(session()->reconnectOffer());
    EXPECT_EQ(controller().typed, "mosh db\n") << "Reconnect types the launch command and runs it";
}

TEST_F(SessionBannerTest, theUnresponsiveBannerGivesWayToAnOfferAndKeepsWaitingOrDisconnects)
{
    RemoteSessionState* remote = test.store->remoteState(session()->id());
    RemoteSessionBannerView view(session(), remote, *test.store);
    auto* unresponsive = find<BannerPanelView>(view, "remote-unresponsive-banner");
    auto* reconnect = find<BannerPanelView>(view, "remote-reconnect-banner");
    ASSERT_TRUE(unresponsive && reconnect);

    remote->setUnresponsive(true);
    EXPECT_TRUE(unresponsive->isPresented());
    EXPECT_EQ(unresponsive->titleLabel()->text(), "The server isn't responding.");
    EXPECT_EQ(unresponsive->detailLabel()->text(), "Nothing has come back since you last typed. The network may be down.");
    session()->setRemoteDisplayName(QStringLiteral("me@build-box"));
    EXPECT_EQ(unresponsive->titleLabel()->text(), "me@build-box isn't responding.");

    session()->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("x"), QStringLiteral("ssh x"),
                                                            RemoteReconnectOffer::Reason::relaunched()));
    EXPECT_TRUE(reconnect->isPresented());
    EXPECT_FALSE(unresponsive->isPresented()) << "only one banner at a time, the offer first";
    session()->setReconnectOffer(std::nullopt);
    EXPECT_TRUE(unresponsive->isPresented());

    FakeRemoteSessionCoordinator& coordinator = test.coordinator(session());
    find<ChromeButton>(view, "remote-disconnect-button")->click();
    EXPECT_EQ(coordinator.disconnects, 1);
    view.keepWaitingButton()->click();
    EXPECT_EQ(coordinator.keepWaits, 1);
    EXPECT_FALSE(remote->isUnresponsive());
    EXPECT_FALSE(unresponsive->isPresented());
    unresponsive->presentation()->finish();
    reconnect->presentation()->finish();
    EXPECT_TRUE(view.isHidden());
}

TEST_F(SessionBannerTest, bannerTextsFromOutsideAreShownEscaped)
{
    session()->setReconnectOffer(RemoteReconnectOffer::make(
        QStringLiteral("evil\u202Etxt.exe"), QStringLiteral("ssh host\x1b[2J"),
        RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("Gone."))));
    RemoteSessionBannerView view(session(), test.store->remoteState(session()->id()), *test.store);
    const QStringList lines = view.reconnectBanner()->detailLabel()->linesForWidth(1000);
    EXPECT_EQ(lines, QStringList{"ssh host\\u{001B}[2J"});
    EXPECT_EQ(view.reconnectBanner()->titleLabel()->linesForWidth(1000),
              QStringList{"Disconnected from evil\\u{202E}txt.exe. Gone."});
}

TEST_F(SessionBannerTest, theTransferRowShowsTheFirstRunningTransfer)
{
    RemoteSessionState* remote = test.store->remoteState(session()->id());
    QStringList cancelled;
    RemoteTransferProgressView row(remote, [&](const QString& id) { cancelled << id; });
    EXPECT_EQ(row.objectName(), "remote-transfer-progress");

    const auto transfer = [](const char* id, RemoteTransfer::Direction direction, const char* path, RemoteTransfer::Status status,
                             std::optional<std::int64_t> total = std::nullopt, std::int64_t done = 0) {
        RemoteTransfer t;
        t.id = QString::fromLatin1(id);
        t.direction = direction;
        t.remotePath = QString::fromLatin1(path);
        t.status = status;
        t.totalBytes = total;
        t.transferredBytes = done;
        return t;
    };
    using D = RemoteTransfer::Direction;
    using S = RemoteTransfer::Status;
    remote->setTransfers({transfer("w", D::upload, "/srv/w", S::waiting())});
    EXPECT_FALSE(row.isPresented()) << "queued transfers alone show no row";

    remote->setTransfers({transfer("f", D::download, "/a", S::failed(QStringLiteral("Disconnected"))),
                          transfer("d", D::download, "/var/log/app/", S::running(), 2000, 500),
                          transfer("u", D::upload, "/srv/data.bin", S::running())});
    ASSERT_TRUE(row.isPresented());
    EXPECT_EQ(row.shownTransfer()->id, "d");
    EXPECT_EQ(row.titleLabel()->text(), "Downloading app");
    EXPECT_EQ(row.symbol()->name(), ChromeSymbol::Name::arrowDownCircle);
    EXPECT_EQ(row.progressBar()->maximum(), 1000);
    EXPECT_EQ(row.progressBar()->value(), 250);
    row.cancelButton()->click();
    EXPECT_EQ(cancelled, QStringList{"d"});

    remote->setTransfers({transfer("d", D::download, "/var/log/app/", S::finished(), 2000, 2000),
                          transfer("u", D::upload, "/srv/data.bin", S::running())});
    EXPECT_EQ(row.shownTransfer()->id, "u") << "the next running transfer takes the place";
    EXPECT_EQ(row.titleLabel()->text(), "Uploading data.bin");
    EXPECT_EQ(row.symbol()->name(), ChromeSymbol::Name::arrowUpCircle);
    EXPECT_EQ(row.progressBar()->maximum(), 0) << "indeterminate without a size";

    remote->setTransfers({});
    EXPECT_FALSE(row.isPresented());
}

TEST(RemoteTransferProgressView, progressIsIndeterminateWithoutASizeAndFullPastIt)
{
    const struct {
        std::optional<std::int64_t> total;
        std::int64_t done;
        std::optional<double> fraction;
    } cases[] = {
        {std::nullopt, 10, std::nullopt},
        {0, 0, std::nullopt},
        {-5, 0, std::nullopt},
        {200, 50, 0.25},
        {200, 900, 1.0},
    };
    for (const auto& c : cases) {
        RemoteTransfer transfer;
        transfer.totalBytes = c.total;
        transfer.transferredBytes = c.done;
        EXPECT_EQ(RemoteTransferProgressView::fractionCompleted(transfer), c.fraction);
    }
    RemoteTransfer root;
    root.remotePath = QStringLiteral("/");
    EXPECT_EQ(RemoteTransferProgressView::label(root), "Downloading /");
}

TEST_F(SessionBannerTest, theDetailStacksTheRemoteBannerAboveTheExitBanner)
{
    TerminalDetailView detail(*test.store, session(), QUuid::createUuid());
    detail.resize(1000, 600);
    controller().exitShell(2 << 8);
    test.store->remoteState(session()->id())->setUnresponsive(true);
    QWidget* exit = detail.exitBanner();
    QWidget* remote = detail.remoteBanner();
    EXPECT_EQ(exit->geometry().bottom(), 600 - 1 - 16);
    EXPECT_EQ(remote->geometry().bottom() + 1 + 8, exit->geometry().top());
    EXPECT_EQ(remote->geometry().width(), 620);
    EXPECT_EQ(remote->geometry().left(), (1000 - 620) / 2);

    // A new session brings its own state: nothing to say.
    TerminalSession* other = test.store->createSession();
    detail.setSession(other);
    EXPECT_TRUE(detail.exitBanner()->isHidden());
    EXPECT_TRUE(detail.remoteBanner()->isHidden());
    EXPECT_EQ(detail.pane()->session(), other);

    // Keep Waiting and Disconnect of a session without a coordinator do nothing.
    detail.remoteBanner()->keepWaitingButton()->click();
    detail.remoteBanner()->disconnectButton()->click();
}

} // namespace
