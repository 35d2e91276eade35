#include "Views/Terminal/SessionExitBannerView.h"

#include "Models/TerminalSession.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeButton.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"

SessionExitBannerView::SessionExitBannerView(TerminalSession* session, SessionStore& store, QWidget* parent)
    : BannerPanelView(ChromeSymbol::Name::stopCircle, &ChromePalette::warning, parent)
    , m_store(store)
    , m_close(new ChromeButton(tr("Close Session"), ChromeButton::Prominence::bordered))
    , m_restart(new ChromeButton(tr("Restart Shell"), ChromeButton::Prominence::prominent))
{
    setObjectName(QStringLiteral("session-exit-banner"));
    m_close->setObjectName(QStringLiteral("session-exit-close-button"));
    m_restart->setObjectName(QStringLiteral("session-exit-restart-button"));
    detailLabel()->setText(tr("The output above is kept until you restart or close the session."));
    addButton(m_close);
    addButton(m_restart);

    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_store.closeSession(m_session->id());
    });
    connect(m_restart, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_store.restartSession(m_session->id());
    });
    setSession(session);
}

SessionExitBannerView::~SessionExitBannerView() = default;

void SessionExitBannerView::setSession(TerminalSession* session)
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session)
        connect(session, &TerminalSession::exitStatusChanged, this, &SessionExitBannerView::follow);
    follow();
}

void SessionExitBannerView::follow()
{
    const auto status = m_session ? m_session->exitStatus() : std::nullopt;
    if (status) {
        titleLabel()->setText(status->summary());
        setAccessibleName(status->summary());
    }
    setPresented(status.has_value());
}

TerminalSession* SessionExitBannerView::session() const
{
    return m_session;
}
