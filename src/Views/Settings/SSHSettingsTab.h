#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class SessionStore;
class SSHPreferences;

// The SSH tab of the settings window: the remote file browser's shell integration (with the
// hosts it is switched off for and "Turn Back On"), reconnect offers, unresponsive warnings,
// what happens at the next start to sessions connected at quit, the sidebar's host list and
// "Clear Recent Hosts". Each control writes the shared SSH preferences at once.
class SSHSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit SSHSettingsTab(SessionStore* store, QWidget* parent = nullptr);
    ~SSHSettingsTab() override;

private:
    void sync();
    void rebuildDisabledHosts();

    QPointer<SessionStore> m_store;
    QPointer<SSHPreferences> m_preferences;
    QCheckBox* m_integration;
    QVBoxLayout* m_disabledHosts;
    QWidget* m_disabledHostsBox;
    QCheckBox* m_reconnect;
    QCheckBox* m_unresponsive;
    QComboBox* m_relaunch;
    QCheckBox* m_showHosts;
    QPushButton* m_clearRecents;
};
