#include "Views/Terminal/TerminalContainerView.h"

#include "App/AppNotifications.h"
#include "Models/TerminalSession.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Services/GraphemeString.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Terminal/InlineDescriptionOverlay.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Views/Terminal/TerminalDropHighlightView.h"
#include "Views/Terminal/TerminalFindBarView.h"
#include "Views/Terminal/TerminalFindController.h"
#include "Views/Terminal/TerminalHostView.h"
#include "Views/Terminal/TerminalSuggestionOverlay.h"

#include <QShowEvent>

#include <algorithm>

namespace {

// Where the find bar and the documentation popover sit, from the pane's top-right corner.
constexpr int cornerTop = 8;
constexpr int cornerTrailing = 12;

} // namespace

TerminalContainerView::TerminalContainerView(SessionStore& store, TerminalSession* session, const QUuid& focusRequestID,
                                             QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_host(new TerminalHostView(this))
    , m_unavailable(new ChromeLabel(ChromeFont::style(ChromeFont::TextStyle::body), &ChromePalette::secondaryText, 1, this))
    , m_dropHighlight(new TerminalDropHighlightView(this))
    , m_description(new InlineDescriptionOverlay(this))
    , m_findController(new TerminalFindController(store.clock(), this))
    , m_findBar(new TerminalFindBarView(m_findController, [this] { m_findController->close(); }, this))
    , m_findBarPresentation(new ChromePresentation(m_findBar, Qt::TopEdge, ChromeMotion::standard(), this))
    , m_suggestionTimer(store.clock().createTimer())
{
    setObjectName(QStringLiteral("terminal-pane"));
    m_unavailable->setText(tr("Terminal unavailable"));
    m_unavailable->setObjectName(QStringLiteral("terminal-unavailable"));
    m_unavailable->hide();
    m_findBar->hide();
    m_findBarPresentation->setPresented(false);

    // Bottom to top: terminal, drop highlight, (suggestions), description, find bar, (popover).
    m_dropHighlight->raise();
    m_description->raise();
    m_findBar->raise();

    m_host->onDrop = [this](const QString& path) {
        if (!m_session)
            return;
        m_session->setDropTargeted(false);
        m_store.handleDrop(path, m_session->id());
    };
    m_host->onDropTargetChanged = [this](bool targeted) {
        if (m_session)
            m_session->setDropTargeted(targeted);
    };

    m_suggestionTimer->setSingleShot(true);
    m_suggestionTimer->setCallback([this] {
        if (m_suggestions)
            m_suggestions->requestSuggestions(m_pendingSuggestionLine, GraphemeString::countOf(m_pendingSuggestionLine));
    });

    connect(m_findController, &TerminalFindController::isVisibleChanged, this, [this] {
        m_findBarPresentation->setPresented(m_findController->isVisible());
        layoutOverlays();
    });
    NotificationCenter::defaultCenter().observe(QString::fromLatin1(AppNotifications::findInTerminal), this,
                                                [this] { openFindBar(); });
    connect(&m_store, &SessionStore::sessionsChanged, this, &TerminalContainerView::mountTerminal);

    setSession(session);
    setFocusRequestID(focusRequestID);
}

TerminalContainerView::~TerminalContainerView() = default;

ObservableTerminalView* TerminalContainerView::currentTerminalView() const
{
    return m_session ? m_store.terminalView(m_session->id()) : nullptr;
}

void TerminalContainerView::setSession(TerminalSession* session)
{
    if (m_session == session && session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_findController->close();
    m_suggestionTimer->stop();
    m_session = session;
    if (session) {
        connect(session, &TerminalSession::currentCommandChanged, this, &TerminalContainerView::typedLineDidChange);
        connect(session, &TerminalSession::isDropTargetedChanged, this,
                [this] { m_dropHighlight->setTargeted(m_session && m_session->isDropTargeted()); });
    }
    m_dropHighlight->setTargeted(session && session->isDropTargeted());
    m_description->setSession(session);
    mountTerminal();
    m_findController->attach(currentTerminalView(), &m_store);
}

void TerminalContainerView::setFocusRequestID(const QUuid& id)
{
    m_focusRequestID = id;
    m_host->setFocusRequestID(id);
}

void TerminalContainerView::mountTerminal()
{
    ObservableTerminalView* view = currentTerminalView();
    m_host->attach(view);
    m_unavailable->setVisible(!view);
    m_description->setTerminalView(view);
    if (m_suggestions)
        m_suggestions->setContext(view, m_session ? m_session->currentCommand() : QString());
    if (!view)
        m_findController->attach(nullptr, &m_store);
    layoutOverlays();
}

void TerminalContainerView::typedLineDidChange()
{
    const QString line = m_session ? m_session->currentCommand() : QString();
    Q_EMIT typedLineChanged(line);
    if (m_suggestions)
        m_suggestions->setContext(currentTerminalView(), line);
    // Typing faster than the delay asks once, for the last line.
    m_pendingSuggestionLine = line;
    m_suggestionTimer->start(suggestionDelay);
}

void TerminalContainerView::openFindBar()
{
    if (m_suggestions)
        m_suggestions->clearSuggestions();
    m_findController->attach(currentTerminalView(), &m_store);
    m_findController->open();
    m_findBar->focusField();
}

void TerminalContainerView::setSuggestionOverlay(TerminalSuggestionOverlay* overlay)
{
    if (m_suggestions == overlay)
        return;
    delete m_suggestions;
    m_suggestions = overlay;
    if (!overlay) {
        m_description->setAutocompleteOverlayVisible(false);
        return;
    }
    overlay->setParent(this);
    overlay->stackUnder(m_description);
    overlay->show();
    connect(overlay, &TerminalSuggestionOverlay::accepted, this, &TerminalContainerView::acceptSuggestion);
    connect(overlay, &TerminalSuggestionOverlay::dismissed, this, &TerminalContainerView::suggestionsDismissed);
    connect(overlay, &TerminalSuggestionOverlay::predictionRowsShownChanged, this, [this] {
        m_description->setAutocompleteOverlayVisible(m_suggestions && m_suggestions->isShowingPredictionRows());
    });
    m_description->setAutocompleteOverlayVisible(overlay->isShowingPredictionRows());
    overlay->setContext(currentTerminalView(), m_session ? m_session->currentCommand() : QString());
    layoutOverlays();
}

void TerminalContainerView::setDocumentationPopover(QWidget* popover)
{
    if (m_documentation == popover)
        return;
    delete m_documentation;
    m_documentation = popover;
    if (!popover)
        return;
    popover->setParent(this);
    popover->raise();
    layoutOverlays();
}

void TerminalContainerView::acceptSuggestion(const std::optional<QString>& text)
{
    if (text && m_session) {
        if (const auto input = acceptedInput(m_session->currentCommand(), *text))
            m_store.sendText(input->text, m_session->id(), {.before = keysBefore(*input), .pressesReturn = false});
    }
    requestFocusBack();
}

void TerminalContainerView::suggestionsDismissed()
{
    requestFocusBack();
}

void TerminalContainerView::requestFocusBack()
{
    m_store.requestTerminalFocus();
}

std::optional<TerminalContainerView::AcceptedInput> TerminalContainerView::acceptedInput(const QString& typedLine,
                                                                                       const QString& accepted)
{
    const GraphemeString typed(typedLine);
    const GraphemeString suggestion(accepted);
    AcceptedInput input;
    if (typed.count() <= suggestion.count() && suggestion.slice(0, typed.count()) == typedLine) {
        input.text = suggestion.slice(typed.count(), suggestion.count()).toString();
    } else {
        input.erasesLine = true;
        input.text = accepted;
    }
    if (!input.erasesLine && input.text.isEmpty())
        return std::nullopt;
    return input;
}

QByteArray TerminalContainerView::keysBefore(const AcceptedInput& input)
{
    // Ctrl-U: the line editor erases the whole typed line.
    return input.erasesLine ? QByteArray(1, '\x15') : QByteArray();
}

void TerminalContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void TerminalContainerView::layoutOverlays()
{
    const QRect bounds = rect();
    m_host->setGeometry(bounds);
    m_dropHighlight->setGeometry(bounds);
    m_description->setGeometry(bounds);
    if (m_suggestions)
        m_suggestions->setGeometry(bounds);

    const QSize unavailable = m_unavailable->sizeHint();
    m_unavailable->setGeometry(QRect(QPoint(0, 0), unavailable).translated(bounds.center() - QPoint(unavailable.width() / 2, unavailable.height() / 2)));

    const auto placeAtCorner = [&](QWidget* widget) {
        const QSize hint = widget->sizeHint();
        const int width = std::max(0, std::min(hint.width(), bounds.width() - 2 * cornerTrailing));
        widget->setGeometry(bounds.right() + 1 - cornerTrailing - width, cornerTop, width, hint.height());
    };
    placeAtCorner(m_findBar);
    if (m_documentation)
        placeAtCorner(m_documentation);
}

void TerminalContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_suggestions) {
        const auto& configuration = m_store.bootstrapConfiguration();
        m_suggestions->paneAppeared(configuration ? std::optional<QString>(configuration->historyFilePath) : std::nullopt);
    }
    m_findController->attach(currentTerminalView(), &m_store);
    layoutOverlays();
}

void TerminalContainerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_suggestionTimer->stop();
    m_findController->close();
}

TerminalSession* TerminalContainerView::session() const
{
    return m_session;
}

TerminalSuggestionOverlay* TerminalContainerView::suggestionOverlay() const
{
    return m_suggestions;
}
