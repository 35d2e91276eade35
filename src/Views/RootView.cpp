#include "Views/RootView.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"
#include "Platform/KeyChords.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/Dictation/DictationTyping.h"
#include "Services/DictationService.h"
#include "Services/ManPageService.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"
#include "Services/SystemMetricsSampler.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeButton.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeText.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/SSH/ConnectToHostView.h"
#include "Views/SessionDisplayText.h"
#include "Views/Sidebar/SessionSidebarView.h"
#include "Views/Dictation/DictationNoticeView.h"
#include "Views/Toolbar/DictationButtonView.h"
#include "Views/Terminal/DictationListeningPillView.h"
#include "Views/Terminal/ManPagePanelView.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Views/Terminal/TerminalDetailView.h"
#include "Views/TerminalFocusKeeper.h"
#include "Views/Toolbar/MainToolbar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QWidget* makeEmptyState(QWidget* parent, const std::function<void()>& newSession)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("detail-empty-state"));

    auto* symbol = new QLabel(view);
    symbol->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel(QStringLiteral("No Session Selected"), view);
    title->setObjectName(QStringLiteral("detail-empty-state-title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto* description = new QLabel(
        QStringLiteral("Open a session from the sidebar, or press %1 to start a new one.")
            .arg(KeyChords::text(KeyChords::Command::NewSession)),
        view);
    description->setObjectName(QStringLiteral("detail-empty-state-description"));
    description->setTextFormat(Qt::PlainText);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    ChromeTint::setPixmap(symbol, ChromeSymbol::Name::terminal, &ChromePalette::secondaryText, 44);
    ChromeTint::setColor(title, QPalette::WindowText, &ChromePalette::primaryText);
    ChromeTint::setColor(description, QPalette::WindowText, &ChromePalette::secondaryText);

    auto* button = new ChromeButton(QStringLiteral("New Session"), ChromeButton::Prominence::prominent,
                                    ChromeButton::ControlSize::regular, view);
    button->setObjectName(QStringLiteral("detail-empty-state-new-session-button"));
    QObject::connect(button, &QAbstractButton::clicked, view, newSession);

    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(symbol);
    layout->addSpacing(8);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addSpacing(12);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

} // namespace

RootView::RootView(const Services& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_store(services.store)
    , m_focusRequestID(QUuid::createUuid())
{
    setObjectName(QStringLiteral("root-view"));
    if (!m_services.manPageService)
        m_services.manPageService = &ManPageService::shared();
    if (!m_services.accessibility)
        m_services.accessibility = &AccessibilityPreferences::shared();
    if (!m_services.folderAccess)
        m_services.folderAccess = &SandboxFolderAccess::shared();

    SessionSidebarView::Services sidebarServices;
    sidebarServices.store = m_store;
    sidebarServices.sampler = m_services.sampler;
    sidebarServices.appUpdater = m_services.appUpdater;
    sidebarServices.folderAccess = m_services.folderAccess;
    sidebarServices.accessibility = m_services.accessibility;
    sidebarServices.defaults = m_services.defaults;
    m_sidebar = new SessionSidebarView(sidebarServices, this);
    m_sidebar->onRequestClose = [this](TerminalSession* session) {
        if (m_store && session)
            m_store->requestCloseSession(session->id());
    };
    m_sidebar->openSettings = [this] {
        if (openSettings)
            openSettings();
    };

    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_toolbar = new MainToolbar(m_store, m_services.shortcutStore, m_services.dictation, m_detail);
    m_toolbar->onToggleSidebar = [this] { toggleSidebar(); };
    m_detailStack = new QStackedWidget(m_detail);
    m_emptyState = makeEmptyState(m_detailStack, [this] {
        if (m_store)
            m_store->createSession();
    });
    m_terminalArea = new QWidget(m_detailStack);
    m_terminalArea->setObjectName(QStringLiteral("detail-terminal"));
    auto* terminalLayout = new QVBoxLayout(m_terminalArea);
    terminalLayout->setContentsMargins(0, 0, 0, 0);
    if (m_store) {
        // One terminal stack for the window's whole life; it is handed each newly selected session.
        m_terminalDetail = new TerminalDetailView(*m_store, m_store->selectedSession(), m_focusRequestID, m_terminalArea);
        terminalLayout->addWidget(m_terminalDetail);
    }
    m_dictationPill = new DictationListeningPillView(m_services.dictation, m_terminalArea);
    m_dictationPill->hide();
    // Why a dictation did not start, under the microphone that was clicked.
    m_dictationNotice = new DictationNoticeView(m_services.dictation, m_terminalArea);
    connect(m_dictationNotice, &DictationNoticeView::shownChanged, this, &RootView::placeOverlays);
    m_detailStack->addWidget(m_emptyState);
    m_detailStack->addWidget(m_terminalArea);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addWidget(m_toolbar);
    detailLayout->addWidget(m_detailStack, 1);

    m_manPagePanel = new ManPagePanelView(this);
    m_manPagePanel->hide();
    m_manPagePanel->onDismiss = [this] { m_services.manPageService->hide(); };

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("main-split"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->addWidget(m_manPagePanel);
    // The handles are the hairlines between the columns. Filled through their palettes, not a
    // style sheet: under a style sheet no widget of the window would follow a new theme.
    const auto colourHandles = [this] {
        const QColor separator = ChromePalette::current().separator();
        for (int index = 1; index < m_splitter->count(); ++index) {
            QSplitterHandle* handle = m_splitter->handle(index);
            handle->setAutoFillBackground(true);
            QPalette palette = handle->palette();
            palette.setColor(QPalette::Window, separator);
            handle->setPalette(palette);
        }
    };
    colourHandles();
    ChromePaletteWatcher::whenChanged(m_splitter, colourHandles);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({260, 900, 400});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    if (m_store) {
        connect(m_store, &SessionStore::selectedSessionIDChanged, this, &RootView::selectionChanged);
        connect(m_store, &SessionStore::sessionsChanged, this, &RootView::selectionChanged);
        connect(m_store, &SessionStore::terminalFocusTokenChanged, this, &RootView::requestTerminalFocus);
        connect(m_store, &SessionStore::pendingCloseSessionIDChanged, this, &RootView::refreshCloseConfirmation);
        connect(m_store, &SessionStore::pendingCloseJobNameChanged, this, &RootView::refreshCloseConfirmation);
        connect(m_store, &SessionStore::isShowingConnectSheetChanged, this, &RootView::refreshConnectSheet);
    }
    ManPageService* manPages = m_services.manPageService;
    connect(manPages, &ManPageService::isShowingManPageChanged, this, &RootView::refreshManPageInspector);
    connect(manPages, &ManPageService::displayModeChanged, this, &RootView::refreshManPageInspector);
    connect(manPages, &ManPageService::currentManPageChanged, this, &RootView::refreshManPageInspector);
    if (m_services.dictation)
        connect(m_services.dictation, &DictationService::isRecordingChanged, this, &RootView::refreshDictationPill);
    qApp->installEventFilter(this);
    // Only text fields keep the keyboard; every other click, a closed menu, dialog or popup
    // gives it back to the selected session's terminal.
    m_focusKeeper = new TerminalFocusKeeper(
        this,
        [this]() -> QWidget* {
            if (!m_store || isShowingEmptyState())
                return nullptr;
            const std::optional<QUuid> selected = m_store->selectedSessionID();
            return selected ? m_store->terminalView(*selected) : nullptr;
        },
        [this] {
            if (m_store)
                m_store->requestTerminalFocus();
            else
                requestTerminalFocus();
        },
        this);

    trackSelectedSession();
    refreshDetail();
    refreshTitle();
    refreshCloseConfirmation();
    refreshConnectSheet();
    refreshManPageInspector();
}

RootView::~RootView()
{
    qApp->removeEventFilter(this);
    for (const QMetaObject::Connection& connection : std::as_const(m_trackedConnections))
        disconnect(connection);
}

void RootView::setSidebarFontSize(qreal size)
{
    m_sidebar->setSidebarFontSize(size);
}

void RootView::setAmbientReflectionIntensity(double intensity)
{
    m_sidebar->setAmbientReflectionIntensity(intensity);
}

void RootView::setSidebarVisible(bool visible)
{
    if (m_sidebarVisible == visible)
        return;
    m_sidebarVisible = visible;
    m_sidebar->setVisible(visible);
    m_toolbar->setSidebarVisible(visible);
    Q_EMIT sidebarVisibleChanged(visible);
}

QString RootView::windowTitleText() const
{
    TerminalSession* session = m_store ? m_store->selectedSession() : nullptr;
    return session ? ChromeLabel::displayedText(session->name()) : QStringLiteral("Quillora");
}

std::optional<QString> RootView::windowSubtitleText() const
{
    TerminalSession* session = m_store ? m_store->selectedSession() : nullptr;
    if (!session)
        return std::nullopt;
    return SessionDisplayText::directory(*session, m_store->remoteState(session->id()),
                                         SandboxFolderAccess::effectiveHomeDirectory());
}

QString RootView::closeConfirmationMessage(const std::optional<QString>& jobName)
{
    if (jobName)
        return QStringLiteral("\u201c") + *jobName
            + QStringLiteral("\u201d is still running in this session. Closing it will terminate the process.");
    return QStringLiteral("This session still has an active command. Closing it will terminate the process.");
}

bool RootView::isShowingEmptyState() const
{
    return m_detailStack->currentWidget() == m_emptyState;
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Dictated text goes to the session that was selected when the dictation started; none
    // selected then drops it.
    if (m_services.dictation) {
        const QPointer<SessionStore> store = m_store;
        m_services.dictation->targetSession = [store]() -> std::optional<QUuid> {
            return store ? store->selectedSessionID() : std::nullopt;
        };
        m_services.dictation->onText = [store](const QString& text, const QUuid& session) {
            if (store)
                DictationTyping::type(*store, session, text);
        };
    }
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        selectionChanged();
    }
}

void RootView::selectionChanged()
{
    const TerminalSession* before = m_trackedSession;
    trackSelectedSession();
    refreshDetail();
    refreshTitle();
    if (!m_hasAppeared)
        return;
    const TerminalSession* now = m_store ? m_store->selectedSession() : nullptr;
    if (before != now || sender() == nullptr) {
        requestTerminalFocus();
        if (m_services.sampler) {
            const QPointer<SessionStore> store = m_store;
            m_services.sampler->updateRootPIDProvider([store]() -> std::optional<pid_t> {
                return store ? store->selectedSessionProcessID() : std::nullopt;
            });
        }
    }
}

void RootView::requestTerminalFocus()
{
    m_focusRequestID = QUuid::createUuid();
    Q_EMIT terminalFocusRequested(m_focusRequestID);
    if (m_terminalDetail)
        m_terminalDetail->setFocusRequestID(m_focusRequestID);
}

void RootView::trackSelectedSession()
{
    TerminalSession* session = m_store ? m_store->selectedSession() : nullptr;
    if (session == m_trackedSession && !m_trackedConnections.isEmpty())
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_trackedConnections))
        disconnect(connection);
    m_trackedConnections.clear();
    m_trackedSession = session;
    m_trackedRemote = session ? m_store->remoteState(session->id()) : nullptr;
    if (!session)
        return;
    for (const auto signal : {&TerminalSession::nameChanged, &TerminalSession::currentDirectoryChanged,
                              &TerminalSession::isSSHChanged, &TerminalSession::remoteDisplayNameChanged})
        m_trackedConnections.append(connect(session, signal, this, &RootView::refreshTitle));
    m_trackedConnections.append(connect(m_trackedRemote, &RemoteSessionState::workingDirectoryChanged, this, &RootView::refreshTitle));
}

void RootView::refreshTitle()
{
    const QString title = windowTitleText();
    if (title != m_lastTitle) {
        m_lastTitle = title;
        Q_EMIT windowTitleChanged(title);
    }
    const std::optional<QString> subtitle = windowSubtitleText();
    m_toolbar->setSubtitle(subtitle);
    if (subtitle != m_lastSubtitle) {
        m_lastSubtitle = subtitle;
        Q_EMIT windowSubtitleChanged(subtitle);
    }
}

void RootView::refreshDetail()
{
    TerminalSession* session = m_store ? m_store->selectedSession() : nullptr;
    m_detailStack->setCurrentWidget(session ? m_terminalArea : m_emptyState);
    if (m_terminalDetail && m_terminalDetail->session() != session)
        m_terminalDetail->setSession(session);
    refreshDictationPill();
}

void RootView::refreshDictationPill()
{
    const bool recording = m_services.dictation && m_services.dictation->isRecording();
    m_dictationPill->setVisible(recording && !isShowingEmptyState());
    placeOverlays();
}

void RootView::placeOverlays()
{
    const QSize pill = m_dictationPill->sizeHint();
    m_dictationPill->setGeometry((m_terminalArea->width() - pill.width()) / 2, m_terminalArea->height() - 16 - pill.height(),
                                 pill.width(), pill.height());
    m_dictationPill->raise();

    // Under the toolbar's microphone, its right edge at the button's; at the right of the
    // terminal when the microphone is not shown.
    const QSize notice = m_dictationNotice->sizeHint();
    int right = m_terminalArea->width() - 12;
    if (QWidget* button = m_toolbar->dictationButton(); button && button->isVisible()) {
        const QPoint corner = button->mapTo(m_detail, QPoint(button->width(), 0));
        right = m_terminalArea->mapFrom(m_detail, corner).x();
    }
    const int left = std::max(8, std::min(right, m_terminalArea->width() - 8) - notice.width());
    m_dictationNotice->setGeometry(left, 8, notice.width(), notice.height());
    m_dictationNotice->raise();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void RootView::refreshCloseConfirmation()
{
    const std::optional<QUuid> pending = m_store ? m_store->pendingCloseSessionID() : std::nullopt;
    if (!pending) {
        if (m_closeAlert) {
            QMessageBox* alert = std::exchange(m_closeAlert, nullptr);
            alert->hide();
            alert->deleteLater();
        }
        return;
    }
    const QString message = closeConfirmationMessage(m_store->pendingCloseJobName());
    if (m_closeAlert) {
        m_closeAlert->setInformativeText(message);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Close Running Session?"),
                                  QStringLiteral("Close Running Session?"), QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("close-running-session-alert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* close = alert->addButton(QStringLiteral("Close Session"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    m_closeAlert = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, close] {
        const bool confirmed = alert->clickedButton() == close;
        if (m_closeAlert == alert)
            m_closeAlert = nullptr;
        alert->deleteLater();
        if (!m_store)
            return;
        if (confirmed)
            m_store->confirmPendingClose();
        else
            m_store->cancelPendingClose();
    });
    alert->open();
}

void RootView::refreshConnectSheet()
{
    const bool showing = m_store && m_store->isShowingConnectSheet();
    if (!showing) {
        if (m_connectSheet) {
            ConnectToHostView* sheet = std::exchange(m_connectSheet, nullptr);
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    if (m_connectSheet)
        return;
    m_connectSheet = new ConnectToHostView(m_store->hostDirectory(), window());
    m_connectSheet->onConnect = [this](const QString& launchCommand, const QString& displayName) {
        if (!m_store)
            return;
        m_store->setShowingConnectSheet(false);
        m_store->connectToHost(launchCommand, displayName);
    };
    m_connectSheet->onCancel = [this] {
        if (m_store)
            m_store->setShowingConnectSheet(false);
    };
    m_connectSheet->open();
}

void RootView::refreshManPageInspector()
{
    const ManPageService& manPages = *m_services.manPageService;
    const bool presented = manPages.isShowingManPage() && manPages.displayMode() == ManPageDisplayMode::sidePanel
        && manPages.currentManPage().has_value();
    if (presented)
        m_manPagePanel->setManPage(*manPages.currentManPage());
    m_manPagePanel->setVisible(presented);
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    // Escape hides the documentation while it shows, and reaches the terminal otherwise. In a
    // text field (the rename field, the find field) it is the field's: it cancels that first.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && watched->isWidgetType()
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        auto* widget = static_cast<QWidget*>(watched);
        const bool inTextField = TerminalFocusKeeper::takesText(widget) && !qobject_cast<TerminalView*>(widget);
        if (widget->window() == window() && !inTextField && m_services.manPageService->isShowingManPage()) {
            if (event->type() == QEvent::KeyPress)
                m_services.manPageService->hide();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}
