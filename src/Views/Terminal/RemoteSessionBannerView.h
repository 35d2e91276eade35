#pragma once

#include "Models/RemoteReconnectOffer.h"

#include <QPointer>
#include <QWidget>

class BannerPanelView;
class ChromeButton;
class RemoteSessionState;
class SessionStore;
class TerminalSession;

// The remote-session banner over the bottom of the terminal, one at a time:
//
//   reconnect     while the session has a reconnect offer: why the connection ended (or that
//                 the session was remote before the relaunch), the launch command on one line
//                 elided in the middle, "Dismiss" and "Reconnect";
//   unresponsive  otherwise, while the server has not answered typed input: "<name> isn't
//                 responding.", "Keep Waiting" (the warning goes and comes back only after new
//                 input meets 8 s of silence again) and "Disconnect" (ends the ssh or mosh
//                 client).
//
// Buttons act on the store and the session's remote coordinator; without a coordinator Keep
// Waiting and Disconnect do nothing. The widget is hidden while neither banner is shown.
//
// Accessibility identifiers: "remote-reconnect-banner", "remote-reconnect-dismiss-button",
// "remote-reconnect-button", "remote-unresponsive-banner", "remote-disconnect-button".
class RemoteSessionBannerView final : public QWidget {
    Q_OBJECT

public:
    RemoteSessionBannerView(TerminalSession* session, RemoteSessionState* remote, SessionStore& store,
                            QWidget* parent = nullptr);
    ~RemoteSessionBannerView() override;

    void setSession(TerminalSession* session, RemoteSessionState* remote);
    TerminalSession* session() const;

    BannerPanelView* reconnectBanner() const { return m_reconnect; }
    BannerPanelView* unresponsiveBanner() const { return m_unresponsive; }
    ChromeButton* dismissButton() const { return m_dismiss; }
    ChromeButton* reconnectButton() const { return m_reconnectButton; }
    ChromeButton* keepWaitingButton() const { return m_keepWaiting; }
    ChromeButton* disconnectButton() const { return m_disconnect; }

    // "Disconnected from <name>. <reason>" or "This session was connected to <name>."
    static QString title(const RemoteReconnectOffer& offer);
    // "<name> isn't responding.", "The server" standing in for a missing name.
    static QString unresponsiveTitle(const std::optional<QString>& remoteDisplayName);

Q_SIGNALS:
    // A banner was shown or hidden: its place in a layout changed.
    void shownChanged();

private:
    void follow();
    void followShown();

    SessionStore& m_store;
    QPointer<TerminalSession> m_session;
    QPointer<RemoteSessionState> m_remote;
    BannerPanelView* m_reconnect;
    BannerPanelView* m_unresponsive;
    ChromeButton* m_dismiss;
    ChromeButton* m_reconnectButton;
    ChromeButton* m_keepWaiting;
    ChromeButton* m_disconnect;
};
