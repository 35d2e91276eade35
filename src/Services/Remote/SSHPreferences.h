#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// What happens to a remote session when the application starts again.
enum class SSHRelaunchBehavior {
    Offer,
    Reconnect,
    Nothing,
};

namespace SSHRelaunchBehaviors {
// Every case, in order.
QList<SSHRelaunchBehavior> all();
// "offer", "reconnect" or "nothing".
QString rawValue(SSHRelaunchBehavior behavior);
std::optional<SSHRelaunchBehavior> fromRawValue(const QString& raw);
} // namespace SSHRelaunchBehaviors

// The user's choices about remote sessions, kept in the user defaults under "ssh.*": whether
// the shell integration may be installed and for which hosts it is off, reconnect offers and
// relaunch, unresponsiveness warnings and the sidebar's host list.
//
// Every setting is read once at creation (a missing value or one of the wrong type reads as
// its default) and written back on every assignment, also when the value did not change;
// change signals fire only on real changes. Lives on the main thread.
class SSHPreferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shellIntegrationEnabled READ shellIntegrationEnabled WRITE setShellIntegrationEnabled NOTIFY shellIntegrationEnabledChanged)
    Q_PROPERTY(bool offersReconnect READ offersReconnect WRITE setOffersReconnect NOTIFY offersReconnectChanged)
    Q_PROPERTY(SSHRelaunchBehavior relaunchBehavior READ relaunchBehavior WRITE setRelaunchBehavior NOTIFY relaunchBehaviorChanged)
    Q_PROPERTY(bool warnsWhenUnresponsive READ warnsWhenUnresponsive WRITE setWarnsWhenUnresponsive NOTIFY warnsWhenUnresponsiveChanged)
    Q_PROPERTY(bool showsHostsInSidebar READ showsHostsInSidebar WRITE setShowsHostsInSidebar NOTIFY showsHostsInSidebarChanged)
    Q_PROPERTY(QStringList integrationDisabledHosts READ integrationDisabledHosts WRITE setIntegrationDisabledHosts NOTIFY integrationDisabledHostsChanged)

public:
    explicit SSHPreferences(UserDefaults& defaults, QObject* parent = nullptr);

    // The one instance of the application, made on first use over the standard defaults.
    static SSHPreferences& shared();

    UserDefaults& defaults() const { return m_defaults; }

    bool shellIntegrationEnabled() const { return m_shellIntegrationEnabled; }
    void setShellIntegrationEnabled(bool enabled);
    bool offersReconnect() const { return m_offersReconnect; }
    void setOffersReconnect(bool offers);
    SSHRelaunchBehavior relaunchBehavior() const { return m_relaunchBehavior; }
    void setRelaunchBehavior(SSHRelaunchBehavior behavior);
    bool warnsWhenUnresponsive() const { return m_warnsWhenUnresponsive; }
    void setWarnsWhenUnresponsive(bool warns);
    bool showsHostsInSidebar() const { return m_showsHostsInSidebar; }
    void setShowsHostsInSidebar(bool shows);
    // Host names exactly as they were passed, in the order they were switched off.
    QStringList integrationDisabledHosts() const { return m_integrationDisabledHosts; }
    void setIntegrationDisabledHosts(const QStringList& hosts);

    // Integration is on and the host (exact, case-sensitive) is not switched off.
    bool integrationAllowed(const QString& host) const;
    // On: removes every copy of the host and writes the list. Off: appends the host unless it
    // is listed already (then nothing is written).
    void setIntegration(bool enabled, const QString& host);

    static constexpr const char* shellIntegrationEnabledKey = "ssh.shellIntegrationEnabled";
    static constexpr const char* offersReconnectKey = "ssh.offersReconnect";
    static constexpr const char* relaunchBehaviorKey = "ssh.relaunchBehavior";
    static constexpr const char* warnsWhenUnresponsiveKey = "ssh.warnsWhenUnresponsive";
    static constexpr const char* showsHostsInSidebarKey = "ssh.showsHostsInSidebar";
    static constexpr const char* integrationDisabledHostsKey = "ssh.integrationDisabledHosts";

Q_SIGNALS:
    void shellIntegrationEnabledChanged(bool enabled);
    void offersReconnectChanged(bool offers);
    void relaunchBehaviorChanged(SSHRelaunchBehavior behavior);
    void warnsWhenUnresponsiveChanged(bool warns);
    void showsHostsInSidebarChanged(bool shows);
    void integrationDisabledHostsChanged(const QStringList& hosts);

private:
    void writeBool(const char* key, bool& field, bool value, void (SSHPreferences::*changed)(bool));

    UserDefaults& m_defaults;
    bool m_shellIntegrationEnabled = true;
    bool m_offersReconnect = true;
    SSHRelaunchBehavior m_relaunchBehavior = SSHRelaunchBehavior::Offer;
    bool m_warnsWhenUnresponsive = true;
    bool m_showsHostsInSidebar = true;
    QStringList m_integrationDisabledHosts;
};
