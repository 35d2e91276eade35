#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class RemoteSessionBannerView;
class RemoteTransferProgressView;
class SessionExitBannerView;
class SessionStore;
class TerminalContainerView;
class TerminalSession;

// The terminal area of the main window for the selected session: the terminal pane filling
// it, the remote-session banner above the session exit banner at the bottom (8 points apart,
// 16 points from the bottom and side edges, at most 620 points wide, centred), and the
// transfer row 12 points from the top. Banners that have nothing to say take no space.
//
// The root view keeps one and hands it each newly selected session; setSession() passes the
// session and its remote state to every part. Cancelling a transfer goes to the session's
// remote coordinator unless onCancelTransfer is replaced.
class TerminalDetailView final : public QWidget {
    Q_OBJECT

public:
    TerminalDetailView(SessionStore& store, TerminalSession* session, const QUuid& focusRequestID,
                       QWidget* parent = nullptr);
    ~TerminalDetailView() override;

    void setSession(TerminalSession* session);
    TerminalSession* session() const;
    void setFocusRequestID(const QUuid& id);

    TerminalContainerView* pane() const { return m_pane; }
    RemoteSessionBannerView* remoteBanner() const { return m_remoteBanner; }
    SessionExitBannerView* exitBanner() const { return m_exitBanner; }
    RemoteTransferProgressView* transferRow() const { return m_transferRow; }

    // Cancels a transfer of the shown session by its id.
    std::function<void(const QString& transferID)> onCancelTransfer;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBanners();

    SessionStore& m_store;
    QPointer<TerminalSession> m_session;
    TerminalContainerView* m_pane;
    RemoteSessionBannerView* m_remoteBanner;
    SessionExitBannerView* m_exitBanner;
    RemoteTransferProgressView* m_transferRow;
};
