#include "Services/Remote/SSHPreferences.h"

#include "Platform/UserDefaults.h"

namespace SSHRelaunchBehaviors {

QList<SSHRelaunchBehavior> all()
{
    return {SSHRelaunchBehavior::Offer, SSHRelaunchBehavior::Reconnect, SSHRelaunchBehavior::Nothing};
}

QString rawValue(SSHRelaunchBehavior behavior)
{
    switch (behavior) {
    case SSHRelaunchBehavior::Offer: return QStringLiteral("offer");
    case SSHRelaunchBehavior::Reconnect: return QStringLiteral("reconnect");
    case SSHRelaunchBehavior::Nothing: return QStringLiteral("nothing");
    }
    return QStringLiteral("offer");
}

std::optional<SSHRelaunchBehavior> fromRawValue(const QString& raw)
{
    for (const SSHRelaunchBehavior behavior : all()) {
        if (rawValue(behavior) == raw)
            return behavior;
    }
    return std::nullopt;
}

} // namespace SSHRelaunchBehaviors

namespace {

std::optional<QStringList> stringArray(const UserDefaults& defaults, const char* key)
{
    const auto array = defaults.arrayValue(QLatin1String(key));
    if (!array)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& value : *array) {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(value.toString());
    }
    return strings;
}

QVariantList variantList(const QStringList& strings)
{
    QVariantList list;
    for (const QString& s : strings)
        list.append(s);
    return list;
}

} // namespace

SSHPreferences::SSHPreferences(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_shellIntegrationEnabled = defaults.boolValue(QLatin1String(shellIntegrationEnabledKey)).value_or(true);
    m_offersReconnect = defaults.boolValue(QLatin1String(offersReconnectKey)).value_or(true);
    m_relaunchBehavior = SSHRelaunchBehaviors::fromRawValue(defaults.stringValue(QLatin1String(relaunchBehaviorKey)).value_or(QString()))
                             .value_or(SSHRelaunchBehavior::Offer);
    m_warnsWhenUnresponsive = defaults.boolValue(QLatin1String(warnsWhenUnresponsiveKey)).value_or(true);
    m_showsHostsInSidebar = defaults.boolValue(QLatin1String(showsHostsInSidebarKey)).value_or(true);
    m_integrationDisabledHosts = stringArray(defaults, integrationDisabledHostsKey).value_or(QStringList());
}

SSHPreferences& SSHPreferences::shared()
{
    static SSHPreferences* instance = new SSHPreferences(UserDefaults::standard());
    return *instance;
}

void SSHPreferences::writeBool(const char* key, bool& field, bool value, void (SSHPreferences::*changed)(bool))
{
    const bool differs = field != value;
    field = value;
    if (differs)
        Q_EMIT(this->*changed)(value);
    m_defaults.setBool(QLatin1String(key), value);
}

void SSHPreferences::setShellIntegrationEnabled(bool enabled)
{
    writeBool(shellIntegrationEnabledKey, m_shellIntegrationEnabled, enabled, &SSHPreferences::shellIntegrationEnabledChanged);
}

void SSHPreferences::setOffersReconnect(bool offers)
{
    writeBool(offersReconnectKey, m_offersReconnect, offers, &SSHPreferences::offersReconnectChanged);
}

void SSHPreferences::setWarnsWhenUnresponsive(bool warns)
{
    writeBool(warnsWhenUnresponsiveKey, m_warnsWhenUnresponsive, warns, &SSHPreferences::warnsWhenUnresponsiveChanged);
}

void SSHPreferences::setShowsHostsInSidebar(bool shows)
{
    writeBool(showsHostsInSidebarKey, m_showsHostsInSidebar, shows, &SSHPreferences::showsHostsInSidebarChanged);
}

void SSHPreferences::setRelaunchBehavior(SSHRelaunchBehavior behavior)
{
    const bool differs = m_relaunchBehavior != behavior;
    m_relaunchBehavior = behavior;
    if (differs)
        Q_EMIT relaunchBehaviorChanged(behavior);
    m_defaults.setString(QLatin1String(relaunchBehaviorKey), SSHRelaunchBehaviors::rawValue(behavior));
}

void SSHPreferences::setIntegrationDisabledHosts(const QStringList& hosts)
{
    const bool differs = m_integrationDisabledHosts != hosts;
    m_integrationDisabledHosts = hosts;
    if (differs)
        Q_EMIT integrationDisabledHostsChanged(hosts);
    m_defaults.setArray(QLatin1String(integrationDisabledHostsKey), variantList(hosts));
}

bool SSHPreferences::integrationAllowed(const QString& host) const
{
    return m_shellIntegrationEnabled && !m_integrationDisabledHosts.contains(host);
}

void SSHPreferences::setIntegration(bool enabled, const QString& host)
{
    if (enabled) {
        QStringList hosts = m_integrationDisabledHosts;
        hosts.removeAll(host);
        setIntegrationDisabledHosts(hosts);
    } else if (!m_integrationDisabledHosts.contains(host)) {
        setIntegrationDisabledHosts(m_integrationDisabledHosts + QStringList{host});
    }
}
