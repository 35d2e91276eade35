#include "Views/Sidebar/SessionSidebarView.h"

#include "Models/TerminalSession.h"
#include "Platform/KeyChords.h"
#include "Platform/UserDefaults.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/AppUpdater.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/AmbientReflectionView.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeText.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Sidebar/MetricsFooterView.h"
#include "Views/Sidebar/SSHHostsSectionView.h"
#include "Views/Sidebar/SessionRowView.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The footer's flat buttons: a symbol and a label in one colour, the whole width clickable.
QToolButton* makeFooterButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void styleFooterButton(QToolButton* button, ChromeSymbol::Name symbol, const QColor& color, qreal fontSize,
                       QFont::Weight weight)
{
    QFont font = button->font();
    font.setPixelSize(std::max(10, qRound(fontSize + 1)));
    font.setWeight(weight);
    button->setFont(font);
    button->setIcon(ChromeSymbol::icon(symbol, color, 16));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

void makeTransparent(QWidget* widget)
{
    widget->setAutoFillBackground(false);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
}

} // namespace

SessionSidebarView::SessionSidebarView(const Services& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_store(services.store)
{
    setObjectName(QStringLiteral("sidebar"));
    if (!m_services.folderAccess)
        m_services.folderAccess = &SandboxFolderAccess::shared();
    if (!m_services.accessibility)
        m_services.accessibility = &AccessibilityPreferences::shared();
    if (!m_services.defaults)
        m_services.defaults = &UserDefaults::standard();
    setMinimumWidth(220);
    setMaximumWidth(420);

    m_reflection = new AmbientReflectionView(this, m_services.accessibility);
    m_reflection->setRendering(AmbientReflectionView::Rendering::localized);
    m_reflection->lower();

    // 1. New Session.
    m_newSessionButton = new GlassButton(ChromeSymbol::Name::newSession, QStringLiteral("New Session"), this);
    m_newSessionButton->setToolTip(QStringLiteral("New Session (%1)").arg(KeyChords::text(KeyChords::Command::NewSession)));
    connect(m_newSessionButton, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->createSession();
    });
    auto* newSessionBox = new QVBoxLayout;
    newSessionBox->setContentsMargins(12, 10, 12, 8);
    newSessionBox->addWidget(m_newSessionButton);

    // 2. The scrolling list.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("sidebar-sessions"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on empty space in the list leaves the keyboard with the terminal.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    makeTransparent(m_scrollArea);
    makeTransparent(m_scrollArea->viewport());
    auto* content = new QWidget;
    makeTransparent(content);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 4, 0, 4);
    m_contentLayout->setSpacing(8);
    m_heading = new QLabel(QStringLiteral("Sessions"), content);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setContentsMargins(12, 0, 12, 0);
    m_contentLayout->addWidget(m_heading);
    m_rowsContainer = new QWidget(content);
    makeTransparent(m_rowsContainer);
    m_rowsLayout = new QVBoxLayout(m_rowsContainer);
    m_rowsLayout->setContentsMargins(8, 0, 8, 0);
    m_rowsLayout->setSpacing(4);
    m_contentLayout->addWidget(m_rowsContainer);
    m_contentLayout->addStretch(1);
    m_scrollArea->setWidget(content);

    // 3. Divider.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    ChromeTint::setColor(divider, QPalette::Window, &ChromePalette::separator);

    // 4. Metrics.
    m_metricsFooter = new MetricsFooterView(m_services.sampler, this);
    auto* metricsBox = new QVBoxLayout;
    metricsBox->setContentsMargins(10, 10, 10, 4);
    metricsBox->addWidget(m_metricsFooter);

    // 5. Grant home folder access.
    m_grantButton = makeFooterButton(this, QStringLiteral("sidebar-grant-folder-access-button"));
    m_grantButton->setText(QStringLiteral("Grant Home Folder Access"));
    m_grantButton->setToolTip(QStringLiteral("Let the sandboxed shell use your home folder, dotfiles and SSH keys. "
                                             "Opens a new session that has access."));
    connect(m_grantButton, &QToolButton::clicked, this, [this] {
        if (m_services.folderAccess->requestAccess() && m_store)
            m_store->createSession();
    });

    // 6. Update.
    m_updateButton = makeFooterButton(this, QStringLiteral("sidebar-update-available-button"));
    connect(m_updateButton, &QToolButton::clicked, this, [this] {
        m_services.defaults->setString(QStringLiteral("settings.selectedTab"), QStringLiteral("updates"));
        if (openSettings)
            openSettings();
        if (m_services.appUpdater)
            m_services.appUpdater->checkForUpdates();
    });

    // 7. Settings.
    m_settingsButton = makeFooterButton(this, QStringLiteral("toggle-settings-button"));
    m_settingsButton->setText(QStringLiteral("Settings"));
    m_settingsButton->setToolTip(QStringLiteral("Settings (%1)").arg(KeyChords::text(KeyChords::Command::Settings)));
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        if (openSettings)
            openSettings();
    });

    auto* footerButtons = new QVBoxLayout;
    footerButtons->setSpacing(0);
    footerButtons->setContentsMargins(0, 0, 0, 0);
    auto* grantBox = new QHBoxLayout;
    grantBox->setContentsMargins(22, 6, 22, 0);
    grantBox->addWidget(m_grantButton);
    auto* updateBox = new QHBoxLayout;
    updateBox->setContentsMargins(22, 6, 22, 0);
    updateBox->addWidget(m_updateButton);
    auto* settingsBox = new QHBoxLayout;
    settingsBox->setContentsMargins(10, 10, 10, 10);
    settingsBox->addWidget(m_settingsButton);
    footerButtons->addLayout(grantBox);
    footerButtons->addLayout(updateBox);
    footerButtons->addLayout(settingsBox);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(newSessionBox);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(divider);
    layout->addLayout(metricsBox);
    layout->addLayout(footerButtons);

    if (m_store) {
        connect(m_store, &SessionStore::sessionsChanged, this, &SessionSidebarView::syncRows);
        connect(m_store, &SessionStore::selectedSessionIDChanged, this, &SessionSidebarView::syncSelection);
        connect(m_store, &SessionStore::ambientColorsChanged, this, &SessionSidebarView::syncAmbient);
        if (SSHPreferences* preferences = m_store->sshPreferences())
            connect(preferences, &SSHPreferences::showsHostsInSidebarChanged, this, &SessionSidebarView::syncHosts);
    }
    if (m_services.appUpdater)
        connect(m_services.appUpdater, &AppUpdater::availableUpdateVersionChanged, this, &SessionSidebarView::syncFooter);
    connect(m_services.folderAccess, &SandboxFolderAccess::hasHomeAccessChanged, this, &SessionSidebarView::syncFooter);

    applyFonts();
    syncRows();
    syncHosts();
    syncFooter();
    // The heading, the hosts section and the footer buttons hold colours of the theme.
    ChromePaletteWatcher::whenChanged(this, [this] {
        applyFonts();
    });
}

SessionSidebarView::~SessionSidebarView() = default;

QList<SessionRowView*> SessionSidebarView::rows() const
{
    QList<SessionRowView*> result;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto* row = qobject_cast<SessionRowView*>(m_rowsLayout->itemAt(i)->widget()))
            result.append(row);
    }
    return result;
}

void SessionSidebarView::setSidebarFontSize(qreal size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    applyFonts();
}

void SessionSidebarView::setAmbientReflectionIntensity(double intensity)
{
    if (m_ambientIntensity == intensity)
        return;
    m_ambientIntensity = intensity;
    syncAmbient();
}

void SessionSidebarView::applyFonts()
{
    QFont headingFont = font();
    headingFont.setPixelSize(std::max(10, qRound(m_fontSize - 1)));
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, ChromePalette::current().tertiaryText());
    m_heading->setPalette(headingPalette);

    QFont buttonFont = font();
    buttonFont.setPixelSize(std::max(11, qRound(m_fontSize + 1)));
    buttonFont.setWeight(QFont::DemiBold);
    m_newSessionButton->setFont(buttonFont);

    for (SessionRowView* row : std::as_const(m_rows))
        row->setSidebarFontSize(m_fontSize);
    if (m_hostsSection)
        m_hostsSection->setFontSize(m_fontSize);
    m_metricsFooter->setFontSize(m_fontSize);
    syncFooter();
}

void SessionSidebarView::syncRows()
{
    if (!m_store)
        return;
    const QList<TerminalSession*> sessions = m_store->sessions();
    QSet<QUuid> present;
    for (TerminalSession* session : sessions)
        present.insert(session->id());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            // Later: the close request may come from a control of this very row.
            m_rowsLayout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = 0; index < sessions.size(); ++index) {
        TerminalSession* session = sessions.at(index);
        SessionRowView* row = m_rows.value(session->id());
        if (!row) {
            row = new SessionRowView(session, m_store, m_rowsContainer, m_services.accessibility);
            row->setSidebarFontSize(m_fontSize);
            const QPointer<TerminalSession> guarded(session);
            const QUuid id = session->id();
            row->onSelect = [this, id] {
                if (m_store)
                    m_store->selectSession(id);
            };
            row->onClose = [this, guarded] {
                if (guarded && onRequestClose)
                    onRequestClose(guarded);
            };
            m_rows.insert(id, row);
        }
        if (m_rowsLayout->indexOf(row) != index) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(index, row);
        }
        row->show();
    }
    syncSelection();
    syncAmbient();
}

void SessionSidebarView::syncSelection()
{
    if (!m_store)
        return;
    const std::optional<QUuid> selected = m_store->selectedSessionID();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(selected && *selected == it.key());
    disconnect(m_selectedNameConnection);
    if (TerminalSession* session = m_store->selectedSession())
        m_selectedNameConnection =
            connect(session, &TerminalSession::nameChanged, this, &SessionSidebarView::syncMetricsSessionName);
    syncMetricsSessionName();
    syncAmbient();
}

void SessionSidebarView::syncMetricsSessionName()
{
    TerminalSession* session = m_store ? m_store->selectedSession() : nullptr;
    m_metricsFooter->setSessionName(session ? std::optional<QString>(session->name()) : std::nullopt);
}

void SessionSidebarView::syncAmbient()
{
    if (!m_store)
        return;
    const std::optional<QUuid> selected = m_store->selectedSessionID();
    m_reflection->setAmbient(selected ? m_store->ambientColor(*selected) : AmbientTerminalColor::neutral());
    m_reflection->setIntensity(m_ambientIntensity);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        it.value()->setAmbientColor(m_store->ambientColor(it.key()));
        it.value()->setAmbientReflectionIntensity(m_ambientIntensity);
    }
}

void SessionSidebarView::syncHosts()
{
    const bool shows = m_store && m_store->sshPreferences() && m_store->sshPreferences()->showsHostsInSidebar();
    if (shows == (m_hostsSection != nullptr))
        return;
    if (!shows) {
        delete m_hostsSection;
        m_hostsSection = nullptr;
        return;
    }
    m_hostsSection = new SSHHostsSectionView(m_store->hostDirectory(), m_rowsContainer->parentWidget(), m_services.defaults);
    m_hostsSection->setFontSize(m_fontSize);
    m_hostsSection->setContentsMargins(0, 10, 0, 0);
    m_hostsSection->onConnect = [this](const QString& launchCommand, const QString& name) {
        if (m_store)
            m_store->connectToHost(launchCommand, name);
    };
    m_hostsSection->onShowAll = [this] {
        if (m_store)
            m_store->setShowingConnectSheet(true);
    };
    // After the rows, before the stretch.
    m_contentLayout->insertWidget(m_contentLayout->indexOf(m_rowsContainer) + 1, m_hostsSection);
}

void SessionSidebarView::syncFooter()
{
    const ChromePalette& chrome = ChromePalette::current();
    const SandboxFolderAccess& access = *m_services.folderAccess;
    m_grantButton->setVisible(access.isEnabled() && !access.hasHomeAccess());
    styleFooterButton(m_grantButton, ChromeSymbol::Name::folderPlus, chrome.accent(), m_fontSize, QFont::DemiBold);

    const std::optional<QString> version = m_services.appUpdater ? m_services.appUpdater->availableUpdateVersion() : std::nullopt;
    m_updateButton->setVisible(version.has_value());
    if (version) {
        m_updateButton->setText(QStringLiteral("Update to ") + ChromeLabel::displayedText(*version).replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_updateButton->setToolTip(ChromeText::toolTip(QStringLiteral("Quillora %1 is available").arg(*version)));
    }
    styleFooterButton(m_updateButton, ChromeSymbol::Name::arrowDownCircle, chrome.accent(), m_fontSize, QFont::DemiBold);
    styleFooterButton(m_settingsButton, ChromeSymbol::Name::gear, chrome.primaryText(), m_fontSize, QFont::Medium);
}

void SessionSidebarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_reflection->setGeometry(rect());
    m_reflection->lower();
}
