#include "Views/Terminal/RemoteSessionBannerView.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"
#include "Platform/KeyChords.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeButton.h"
#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Terminal/BannerPanelView.h"

#include <QVBoxLayout>

RemoteSessionBannerView::RemoteSessionBannerView(TerminalSession* session, RemoteSessionState* remote, SessionStore& store,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_reconnect(new BannerPanelView(ChromeSymbol::Name::boltHorizontalCircle, &ChromePalette::warning, this))
    , m_unresponsive(new BannerPanelView(ChromeSymbol::Name::wifiExclamationmark, &ChromePalette::warning, this))
    , m_dismiss(new ChromeButton(tr("Dismiss"), ChromeButton::Prominence::bordered))
    , m_reconnectButton(new ChromeButton(tr("Reconnect"), ChromeButton::Prominence::prominent))
    , m_keepWaiting(new ChromeButton(tr("Keep Waiting"), ChromeButton::Prominence::bordered))
    , m_disconnect(new ChromeButton(tr("Disconnect"), ChromeButton::Prominence::prominent))
{
    hide();
    setMaximumWidth(BannerPanelView::maximumBannerWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_reconnect);
    layout->addWidget(m_unresponsive);

    m_reconnect->setObjectName(QStringLiteral("remote-reconnect-banner"));
    m_dismiss->setObjectName(QStringLiteral("remote-reconnect-dismiss-button"));
    m_reconnectButton->setObjectName(QStringLiteral("remote-reconnect-button"));
    m_reconnect->titleLabel()->setObjectName(QStringLiteral("remote-reconnect-title"));
    m_reconnect->detailLabel()->setObjectName(QStringLiteral("remote-reconnect-command"));
    m_reconnectButton->setToolTip(tr("Reconnect (%1)").arg(KeyChords::text(KeyChords::Command::Reconnect)));
    // The launch command: one monospaced line, its middle elided.
    m_reconnect->detailLabel()->setFont(ChromeFont::style(ChromeFont::TextStyle::caption, QFont::Normal, true));
    m_reconnect->detailLabel()->setMaximumLines(1);
    m_reconnect->detailLabel()->setElideMode(Qt::ElideMiddle);
    m_reconnect->addButton(m_dismiss);
    m_reconnect->addButton(m_reconnectButton);

    m_unresponsive->setObjectName(QStringLiteral("remote-unresponsive-banner"));
    m_unresponsive->titleLabel()->setObjectName(QStringLiteral("remote-unresponsive-title"));
    m_disconnect->setObjectName(QStringLiteral("remote-disconnect-button"));
    m_unresponsive->detailLabel()->setText(tr("Nothing has come back since you last typed. The network may be down."));
    m_unresponsive->addButton(m_keepWaiting);
    m_unresponsive->addButton(m_disconnect);

    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_store.dismissReconnectOffer(m_session->id());
    });
    connect(m_reconnectButton, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_store.reconnect(m_session->id());
    });
    connect(m_keepWaiting, &QAbstractButton::clicked, this, [this] {
        if (!m_session)
            return;
        if (RemoteSessionCoordinator* coordinator = m_store.remoteCoordinator(m_session->id()))
            coordinator->keepWaiting();
    });
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] {
        if (!m_session)
            return;
        if (RemoteSessionCoordinator* coordinator = m_store.remoteCoordinator(m_session->id()))
            coordinator->disconnect();
    });
    for (BannerPanelView* banner : {m_reconnect, m_unresponsive})
        connect(banner, &BannerPanelView::shownChanged, this, &RemoteSessionBannerView::followShown);

    setSession(session, remote);
}

RemoteSessionBannerView::~RemoteSessionBannerView() = default;

QString RemoteSessionBannerView::title(const RemoteReconnectOffer& offer)
{
    if (offer.reason.kind == RemoteReconnectOffer::Reason::Kind::ConnectionLost)
        return tr("Disconnected from %1. %2").arg(offer.displayName, offer.reason.text);
    return tr("This session was connected to %1.").arg(offer.displayName);
}

QString RemoteSessionBannerView::unresponsiveTitle(const std::optional<QString>& remoteDisplayName)
{
    return tr("%1 isn't responding.").arg(remoteDisplayName.value_or(tr("The server")));
}

void RemoteSessionBannerView::setSession(TerminalSession* session, RemoteSessionState* remote)
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_remote)
        disconnect(m_remote, nullptr, this, nullptr);
    m_session = session;
    m_remote = remote;
    if (session) {
        connect(session, &TerminalSession::reconnectOfferChanged, this, &RemoteSessionBannerView::follow);
        connect(session, &TerminalSession::remoteDisplayNameChanged, this, &RemoteSessionBannerView::follow);
    }
    if (remote)
        connect(remote, &RemoteSessionState::isUnresponsiveChanged, this, &RemoteSessionBannerView::follow);
    follow();
}

void RemoteSessionBannerView::follow()
{
    const auto offer = m_session ? m_session->reconnectOffer() : std::nullopt;
    const bool unresponsive = !offer && m_session && m_remote && m_remote->isUnresponsive();
    if (offer) {
        const bool lost = offer->reason.kind == RemoteReconnectOffer::Reason::Kind::ConnectionLost;
        m_reconnect->symbol()->setName(lost ? ChromeSymbol::Name::boltHorizontalCircle : ChromeSymbol::Name::arrowClockwiseCircle);
        m_reconnect->symbol()->setColorRole(lost ? &ChromePalette::warning : &ChromePalette::accent);
        m_reconnect->titleLabel()->setText(title(*offer));
        m_reconnect->detailLabel()->setText(offer->launchCommand);
        m_reconnect->setAccessibleName(ChromeLabel::displayedText(title(*offer)));
    }
    if (unresponsive) {
        const QString text = unresponsiveTitle(m_session->remoteDisplayName());
        m_unresponsive->titleLabel()->setText(text);
        m_unresponsive->setAccessibleName(ChromeLabel::displayedText(text));
    }
    m_reconnect->setPresented(offer.has_value());
    m_unresponsive->setPresented(unresponsive);
    followShown();
}

void RemoteSessionBannerView::followShown()
{
    const bool anything = !m_reconnect->isHidden() || !m_unresponsive->isHidden();
    if (anything == isHidden())
        setVisible(anything);
    Q_EMIT shownChanged();
}

TerminalSession* RemoteSessionBannerView::session() const
{
    return m_session;
}
