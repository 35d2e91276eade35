#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class AppUpdater;
class QLabel;
class UserDefaults;

// The content of the Settings window.
//
// This is the pane's outline as the main window opens it (from the sidebar, the update
// button and the menu): it knows the settings model and the updater, reads the tab to open
// under "settings.selectedTab", and shows the running version and the update that is
// available; the tabs that edit each setting come with the settings window.
class SettingsPaneView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString selectedTabDefaultsKey = QStringLiteral("settings.selectedTab");

    SettingsPaneView(AppState* appState, AppUpdater* appUpdater, QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~SettingsPaneView() override;

    // The raw value of the tab shown ("updates" for the Updates tab).
    QString selectedTab() const;
    void refresh();

private:
    QPointer<AppState> m_appState;
    QPointer<AppUpdater> m_appUpdater;
    UserDefaults* m_defaults;
    QLabel* m_version;
    QLabel* m_update;
};
