#include "Views/Toolbar/MainToolbar.h"

#include "Platform/KeyChords.h"
#include "Services/CustomShortcutStore.h"
#include "Services/DictationService.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeText.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Toolbar/DictationButtonView.h"
#include "Views/Toolbar/ShortcutMenuView.h"

#include <QLabel>
#include <QToolButton>

MainToolbar::MainToolbar(SessionStore* store, CustomShortcutStore* shortcutStore, DictationService* dictation, QWidget* parent)
    : QToolBar(parent)
    , m_store(store)
    , m_shortcutStore(shortcutStore)
    , m_dictation(dictation)
{
    setObjectName(QStringLiteral("main-toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_sidebarButton = new QToolButton(this);
    m_sidebarButton->setObjectName(QStringLiteral("toolbar-toggle-sidebar-button"));
    m_sidebarButton->setAutoRaise(true);
    m_sidebarButton->setFocusPolicy(Qt::NoFocus);
    m_sidebarButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ChromeTint::setIcon(m_sidebarButton, ChromeSymbol::Name::sidebarLeft, &ChromePalette::secondaryText, 16);
    connect(m_sidebarButton, &QToolButton::clicked, this, [this] {
        if (onToggleSidebar)
            onToggleSidebar();
    });
    addWidget(m_sidebarButton);
    setSidebarVisible(true);

    m_subtitleLabel = new QLabel(this);
    m_subtitleLabel->setObjectName(QStringLiteral("window-subtitle"));
    m_subtitleLabel->setTextFormat(Qt::PlainText);
    m_subtitleLabel->setContentsMargins(8, 0, 8, 0);
    ChromeTint::setColor(m_subtitleLabel, QPalette::WindowText, &ChromePalette::secondaryText);
    addWidget(m_subtitleLabel);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    if (store)
        connect(store, &SessionStore::selectedSessionIDChanged, this, &MainToolbar::syncEnabled);
    if (shortcutStore) {
        connect(shortcutStore, &CustomShortcutStore::pinnedChanged, this, &MainToolbar::rebuild);
        connect(shortcutStore, &CustomShortcutStore::shortcutsChanged, this, &MainToolbar::rebuild);
    }
    if (dictation)
        connect(dictation, &DictationService::enabledChanged, this, &MainToolbar::rebuild);
    rebuild();
    setSubtitle(std::nullopt);
}

MainToolbar::~MainToolbar() = default;

void MainToolbar::setSubtitle(const std::optional<QString>& subtitle)
{
    m_subtitle = subtitle;
    m_subtitleLabel->setText(subtitle ? ChromeLabel::displayedText(*subtitle) : QString());
}

void MainToolbar::setSidebarVisible(bool visible)
{
    const QString action = visible ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
    m_sidebarButton->setText(action);
    m_sidebarButton->setAccessibleName(action);
    m_sidebarButton->setToolTip(ChromeText::toolTip(
        QStringLiteral("%1 (%2)").arg(action, KeyChords::text(KeyChords::Command::ToggleSidebar))));
}

QString MainToolbar::pinnedHelp(const PinnedShortcut& pinned, const QList<CustomShortcut>& shortcuts)
{
    const QString title = pinned.resolvedTitle(shortcuts);
    const QString symbol = pinned.resolvedSymbol(shortcuts);
    if (symbol.isEmpty())
        return title;
    return title + QStringLiteral(" (") + symbol + QLatin1Char(')');
}

void MainToolbar::rebuild()
{
    for (QAction* action : std::as_const(m_trailingActions)) {
        removeAction(action);
        delete action;
    }
    m_trailingActions.clear();
    m_pinnedButtons.clear();
    m_shortcutMenu = nullptr;
    m_dictationButton = nullptr;

    const QList<CustomShortcut> shortcuts = m_shortcutStore ? m_shortcutStore->shortcuts() : QList<CustomShortcut>();
    const QList<PinnedShortcut> pinned = m_shortcutStore ? m_shortcutStore->pinned() : QList<PinnedShortcut>();
    for (const PinnedShortcut& slot : pinned) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("toolbar-pinned-") + slot.id());
        button->setText(ChromeLabel::displayedText(slot.resolvedTitle(shortcuts)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setToolTip(ChromeText::toolTip(pinnedHelp(slot, shortcuts)));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, slot] {
            if (!m_shortcutStore || !m_store)
                return;
            const std::optional<ShortcutAction> action = slot.action(m_shortcutStore->shortcuts());
            const std::optional<QUuid> selected = m_store->selectedSessionID();
            if (action && selected)
                m_store->applyShortcut(*action, *selected);
        });
        m_trailingActions.append(addWidget(button));
        m_pinnedButtons.append(button);
    }

    m_shortcutMenu = new ShortcutMenuView(this);
    m_shortcutMenu->setCustomShortcuts(shortcuts);
    m_shortcutMenu->onSelect = [this](const ShortcutAction& action) {
        if (!m_store)
            return;
        if (const std::optional<QUuid> selected = m_store->selectedSessionID())
            m_store->applyShortcut(action, *selected);
    };
    m_trailingActions.append(addWidget(m_shortcutMenu));

    if (m_dictation && m_dictation->enabled()) {
        m_dictationButton = new DictationButtonView(m_dictation, this);
        m_trailingActions.append(addWidget(m_dictationButton));
    }
    syncEnabled();
}

void MainToolbar::syncEnabled()
{
    const bool noSession = !m_store || !m_store->selectedSessionID();
    for (QToolButton* button : std::as_const(m_pinnedButtons))
        button->setEnabled(!noSession);
    if (m_shortcutMenu)
        m_shortcutMenu->setEnabled(!noSession);
    if (m_dictationButton)
        m_dictationButton->setDisabledWhenNoSession(noSession);
}
