#include "Views/Settings/SettingsPaneView.h"

#include "App/AppState.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"
#include "Services/CustomShortcutStore.h"
#include "Views/Settings/AppearanceSettingsTab.h"
#include "Views/Settings/AssistanceSettingsTab.h"
#include "Views/Settings/GeneralSettingsTab.h"
#include "Views/Settings/SSHSettingsTab.h"
#include "Views/Settings/ShortcutsSettingsTab.h"
#include "Views/Settings/TerminalSettingsTab.h"
#include "Views/Settings/UpdatesSettingsTab.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget* scrolled(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

} // namespace

SettingsPaneView::SettingsPaneView(const Dependencies& dependencies, QWidget* parent)
    : QWidget(parent)
    , m_appState(dependencies.appState)
    , m_appUpdater(dependencies.appUpdater)
    , m_defaults(dependencies.defaults ? dependencies.defaults : &UserDefaults::standard())
    , m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("settings-pane"));
    setWindowTitle(QStringLiteral("Settings"));
    m_tabs->setObjectName(QStringLiteral("settings-tabs"));
    m_tabs->setDocumentMode(true);
    // The keyboard starts in the tab's content; Ctrl+Tab and Ctrl+Shift+Tab change tabs.
    m_tabs->tabBar()->setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    const auto step = [this](int by) {
        if (const int count = m_tabs->count(); count > 0)
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + by + count) % count);
    };
    for (const QKeySequence& keys : {QKeySequence(Qt::ControlModifier | Qt::Key_Tab), QKeySequence(Qt::ControlModifier | Qt::Key_PageDown)}) {
        auto* next = new QShortcut(keys, this);
        connect(next, &QShortcut::activated, this, [step] { step(1); });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab),
                                     QKeySequence(Qt::ControlModifier | Qt::Key_PageUp)}) {
        auto* previous = new QShortcut(keys, this);
        connect(previous, &QShortcut::activated, this, [step] { step(-1); });
    }

    Clock* clock = dependencies.clock ? dependencies.clock : &Clock::system();
    if (m_appState) {
        addTab(SettingsTab::general, new GeneralSettingsTab(m_appState, this));
        addTab(SettingsTab::appearance, new AppearanceSettingsTab(m_appState, this));
        addTab(SettingsTab::terminal, new TerminalSettingsTab(m_appState, this));
        addTab(SettingsTab::ssh, new SSHSettingsTab(&m_appState->sessionStore(), this));
    }
    if (dependencies.shortcutStore)
        addTab(SettingsTab::shortcuts, new ShortcutsSettingsTab(dependencies.shortcutStore, clock, this));
    if (dependencies.autocompleteEngine || dependencies.manPageService)
        addTab(SettingsTab::assistance, new AssistanceSettingsTab(dependencies.autocompleteEngine,
                                                                  dependencies.manPageService, m_defaults, this));
    m_updates = new UpdatesSettingsTab(dependencies.appUpdater, this);
    addTab(SettingsTab::updates, m_updates);

    showStoredTab();
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (const std::optional<SettingsTab> tab = tabAt(index))
            m_defaults->setString(selectedTabDefaultsKey, SettingsTabs::rawValue(*tab));
    });
    setFixedWidth(minimumWidth);
    setMinimumHeight(420);
    resize(minimumWidth, 560);
}

SettingsPaneView::~SettingsPaneView() = default;

void SettingsPaneView::addTab(SettingsTab tab, QWidget* page)
{
    m_pages.insert(tab, page);
    // Rows that arrive or grow later (the dictation rows, a longer caption) widen the window.
    page->installEventFilter(this);
    QWidget* shown = tab == SettingsTab::updates ? page : scrolled(page, this);
    // Keep the fixed order whichever tabs are present.
    int index = 0;
    for (SettingsTab other : SettingsTabs::all()) {
        if (other == tab)
            break;
        if (m_pages.contains(other))
            ++index;
    }
    m_tabs->insertTab(index, shown, SettingsTabs::title(tab));
}

SettingsTab SettingsPaneView::storedTab() const
{
    return SettingsTabs::fromRawValue(m_defaults->stringValue(selectedTabDefaultsKey).value_or(QString()))
        .value_or(SettingsTab::general);
}

std::optional<SettingsTab> SettingsPaneView::tabAt(int index) const
{
    const QWidget* shown = m_tabs->widget(index);
    if (!shown)
        return std::nullopt;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it.value() == shown || shown->isAncestorOf(it.value()))
            return it.key();
    }
    return std::nullopt;
}

QString SettingsPaneView::selectedTab() const
{
    const std::optional<SettingsTab> tab = tabAt(m_tabs->currentIndex());
    return tab ? SettingsTabs::rawValue(*tab) : QString();
}

void SettingsPaneView::showStoredTab()
{
    // The stored tab, else General, else the first tab there is.
    const SettingsTab wanted = storedTab();
    for (int index = 0; index < m_tabs->count(); ++index) {
        if (tabAt(index) == wanted) {
            const QSignalBlocker blocker(m_tabs);
            m_tabs->setCurrentIndex(index);
            return;
        }
    }
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(0);
}

void SettingsPaneView::refresh()
{
    showStoredTab();
    if (m_appUpdater)
        m_appUpdater->refreshState();
}

int SettingsPaneView::widthForTabs() const
{
    // The window is one fixed width for every tab, so that switching tabs never moves it: the
    // design width, or wider where a tab's rows need more (a larger desktop font, a longer
    // translation), so that no tab scrolls sideways or cuts a control off.
    int width = std::max(minimumWidth, m_tabs->tabBar()->sizeHint().width());
    for (int index = 0; index < m_tabs->count(); ++index) {
        QWidget* shown = m_tabs->widget(index);
        if (const auto* area = qobject_cast<const QScrollArea*>(shown); area && area->widget()) {
            // Room for the rows at their natural width and for a vertical scroll bar.
            const int rows = area->widget()->sizeHint().width();
            width = std::max(width, rows + 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width());
        } else if (shown) {
            width = std::max(width, shown->minimumSizeHint().width());
        }
    }
    return width;
}

void SettingsPaneView::fitWidthToTabs()
{
    m_fitPending = false;
    const int width = widthForTabs();
    if (width != this->width())
        setFixedWidth(width);
}

bool SettingsPaneView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && !m_fitPending && isVisible()) {
        m_fitPending = true;
        QMetaObject::invokeMethod(this, &SettingsPaneView::fitWidthToTabs, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPaneView::showEvent(QShowEvent* event)
{
    fitWidthToTabs();
    QWidget::showEvent(event);
}

void SettingsPaneView::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes a dialog: it arrives here only when the control
    // with the keyboard left it (an open list, or the shortcut recorder, takes it first).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
