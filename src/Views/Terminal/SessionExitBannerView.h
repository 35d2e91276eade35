#pragma once

#include "Views/Terminal/BannerPanelView.h"

#include <QPointer>

class ChromeButton;
class SessionStore;
class TerminalSession;

// The banner over the bottom of the terminal after a session's shell ended and the session
// stayed open: the exit summary ("The shell exited with code 3."), that the output stays, and
// "Close Session" and "Restart Shell". Present exactly while the session has an exit status;
// a restart clears it and the banner leaves.
//
// Accessibility identifiers: "session-exit-banner", "session-exit-close-button",
// "session-exit-restart-button".
class SessionExitBannerView final : public BannerPanelView {
    Q_OBJECT

public:
    SessionExitBannerView(TerminalSession* session, SessionStore& store, QWidget* parent = nullptr);
    ~SessionExitBannerView() override;

    TerminalSession* session() const;
    void setSession(TerminalSession* session);

    ChromeButton* closeButton() const { return m_close; }
    ChromeButton* restartButton() const { return m_restart; }

private:
    void follow();

    SessionStore& m_store;
    QPointer<TerminalSession> m_session;
    ChromeButton* m_close;
    ChromeButton* m_restart;
};
