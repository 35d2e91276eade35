#include "Views/Terminal/TerminalDetailView.h"

#include "Models/TerminalSession.h"
#include "Services/AutocompleteEngine.h"
#include "Services/ManPageService.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/SessionStore.h"
#include "Views/Terminal/BannerPanelView.h"
#include "Views/Terminal/CommandSuggestionOverlay.h"
#include "Views/Terminal/ManPagePopoverView.h"
#include "Views/Terminal/RemoteSessionBannerView.h"
#include "Views/Terminal/RemoteTransferProgressView.h"
#include "Views/Terminal/SessionExitBannerView.h"
#include "Views/Terminal/TerminalContainerView.h"

#include <algorithm>

namespace {

constexpr int bannerInset = 16;
constexpr int bannerSpacing = 8;
constexpr int transferTop = 12;

int heightAt(const QWidget* widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

TerminalDetailView::TerminalDetailView(SessionStore& store, TerminalSession* session, const QUuid& focusRequestID,
                                       QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_pane(new TerminalContainerView(store, session, focusRequestID, this))
    , m_remoteBanner(new RemoteSessionBannerView(session, session ? store.remoteState(session->id()) : nullptr, store, this))
    , m_exitBanner(new SessionExitBannerView(session, store, this))
    , m_transferRow(new RemoteTransferProgressView(session ? store.remoteState(session->id()) : nullptr, {}, this))
{
    m_pane->setSuggestionOverlay(new CommandSuggestionOverlay(AutocompleteEngine::shared()));
    m_pane->setDocumentationPopover(new ManPagePopoverView(ManPageService::shared()));
    connect(m_pane, &TerminalContainerView::typedLineChanged, &ManPageService::shared(), &ManPageService::updateCurrentCommand);
    onCancelTransfer = [this](const QString& transferID) {
        if (!m_session)
            return;
        if (RemoteSessionCoordinator* coordinator = m_store.remoteCoordinator(m_session->id()))
            coordinator->cancelTransfer(transferID);
    };
    m_transferRow->setOnCancel([this](const QString& transferID) {
        if (onCancelTransfer)
            onCancelTransfer(transferID);
    });
    connect(m_remoteBanner, &RemoteSessionBannerView::shownChanged, this, &TerminalDetailView::layoutBanners);
    connect(m_exitBanner, &BannerPanelView::shownChanged, this, &TerminalDetailView::layoutBanners);
    connect(m_transferRow, &RemoteTransferProgressView::shownChanged, this, &TerminalDetailView::layoutBanners);
    // A longer or shorter summary changes the banner's height.
    if (session)
        connect(session, &TerminalSession::exitStatusChanged, this, &TerminalDetailView::layoutBanners);
    layoutBanners();
}

TerminalDetailView::~TerminalDetailView() = default;

void TerminalDetailView::setSession(TerminalSession* session)
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    RemoteSessionState* remote = session ? m_store.remoteState(session->id()) : nullptr;
    m_pane->setSession(session);
    m_remoteBanner->setSession(session, remote);
    m_exitBanner->setSession(session);
    m_transferRow->setRemoteState(remote);
    if (session)
        connect(session, &TerminalSession::exitStatusChanged, this, &TerminalDetailView::layoutBanners);
    layoutBanners();
}

void TerminalDetailView::setFocusRequestID(const QUuid& id)
{
    m_pane->setFocusRequestID(id);
}

void TerminalDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBanners();
}

void TerminalDetailView::layoutBanners()
{
    m_pane->setGeometry(rect());

    const int available = std::max(0, width() - 2 * bannerInset);
    const int bannerWidth = std::min(available, BannerPanelView::maximumBannerWidth);
    const int x = (width() - bannerWidth) / 2;
    int bottom = height() - bannerInset;
    for (QWidget* banner : {static_cast<QWidget*>(m_exitBanner), static_cast<QWidget*>(m_remoteBanner)}) {
        if (banner->isHidden())
            continue;
        const int bannerHeight = heightAt(banner, bannerWidth);
        banner->setGeometry(x, bottom - bannerHeight, bannerWidth, bannerHeight);
        banner->raise();
        bottom -= bannerHeight + bannerSpacing;
    }

    if (!m_transferRow->isHidden()) {
        const QSize hint = m_transferRow->sizeHint();
        const int rowWidth = std::min(hint.width(), available);
        m_transferRow->setGeometry((width() - rowWidth) / 2, transferTop, rowWidth, hint.height());
        m_transferRow->raise();
    }
}

TerminalSession* TerminalDetailView::session() const
{
    return m_session;
}
