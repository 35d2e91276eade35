#pragma once

#include "Views/Settings/SettingsTab.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class AppUpdater;
class AutocompleteEngine;
class ManPageService;
class Clock;
class CustomShortcutStore;
class QTabWidget;
class UpdatesSettingsTab;
class UserDefaults;

// The content of the Settings window, opened with Ctrl+Shift+, from the menu, the sidebar and
// the update button. Its tabs stand in a fixed order (General, Appearance, Terminal, SSH,
// Shortcuts, Assistance, Updates); every control writes its setting at once. The tab shown is
// kept under "settings.selectedTab": a caller that writes a tab's raw value there before
// opening the window opens it on that tab; a missing or unknown value opens General. It is as
// wide as its widest tab needs (560 at least), and Escape closes it.
class SettingsPaneView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString selectedTabDefaultsKey = QStringLiteral("settings.selectedTab");
    // The window's width unless a tab needs more.
    static constexpr int minimumWidth = 560;

    // What the tabs edit; each may be null (its tab then stays out). No defaults: the standard
    // user defaults; no clock: the system clock.
    struct Dependencies {
        AppState* appState = nullptr;
        AppUpdater* appUpdater = nullptr;
        CustomShortcutStore* shortcutStore = nullptr;
        AutocompleteEngine* autocompleteEngine = nullptr;
        ManPageService* manPageService = nullptr;
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
    };

    explicit SettingsPaneView(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~SettingsPaneView() override;

    // The tab the stored value names (General when it names none).
    SettingsTab storedTab() const;
    // The raw value of the tab on show.
    QString selectedTab() const;
    // Shows the stored tab and refreshes what the tabs read from outside.
    void refresh();

    QTabWidget* tabs() const { return m_tabs; }
    QWidget* tab(SettingsTab tab) const { return m_pages.value(tab); }
    UpdatesSettingsTab* updatesTab() const { return m_updates; }
    // The width that shows every tab without a horizontal scroll bar (at least minimumWidth).
    int widthForTabs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitWidthToTabs();
    void addTab(SettingsTab tab, QWidget* page);
    std::optional<SettingsTab> tabAt(int index) const;
    void showStoredTab();

    QPointer<AppState> m_appState;
    QPointer<AppUpdater> m_appUpdater;
    UserDefaults* m_defaults;
    QTabWidget* m_tabs;
    QHash<SettingsTab, QWidget*> m_pages;
    UpdatesSettingsTab* m_updates = nullptr;
    bool m_fitPending = false;
};
