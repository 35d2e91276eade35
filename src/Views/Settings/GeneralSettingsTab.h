#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QVBoxLayout;
class SandboxFolderAccess;
class SessionStore;

// The General tab of the settings window: automatic session names, the folders a sandboxed
// terminal may use (only when sandboxed) and how often the activity metrics are sampled.
class GeneralSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(AppState* appState, QWidget* parent = nullptr);
    ~GeneralSettingsTab() override;

private:
    void sync();
    void rebuildFolders();

    QPointer<AppState> m_appState;
    QCheckBox* m_autoRename;
    QComboBox* m_speed;
    QGroupBox* m_folders = nullptr;
    QVBoxLayout* m_folderRows = nullptr;
};
