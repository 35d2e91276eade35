#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class AppUpdater;
class UpdatesSettingsTab;
class UserDefaults;

// The content of the Settings window, opened from the sidebar, the update button and the
// menu. It reads the tab to open under "settings.selectedTab"; today it holds the Updates tab.
class SettingsPaneView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString selectedTabDefaultsKey = QStringLiteral("settings.selectedTab");

    SettingsPaneView(AppState* appState, AppUpdater* appUpdater, QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~SettingsPaneView() override;

    // The raw value of the tab shown ("updates" for the Updates tab).
    QString selectedTab() const;
    void refresh();
    UpdatesSettingsTab* updatesTab() const { return m_updates; }

private:
    QPointer<AppState> m_appState;
    QPointer<AppUpdater> m_appUpdater;
    UserDefaults* m_defaults;
    UpdatesSettingsTab* m_updates;
};
