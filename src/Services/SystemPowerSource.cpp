#include "Services/SystemPowerSource.h"

#include "Platform/Clock.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcPowerSource, "Quillora.PowerSource")

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString onBatteryProperty = QStringLiteral("OnBattery");

struct ProfilesDaemon {
    QString service;
    QString path;
    QString interface;
};

// The current name first; power-profiles-daemon still answers to the old one as well.
const ProfilesDaemon profilesDaemons[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
     QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
     QStringLiteral("net.hadess.PowerProfiles")},
};
const QString activeProfileProperty = QStringLiteral("ActiveProfile");
const QString powerSaverProfile = QStringLiteral("power-saver");

// A D-Bus call that does not answer within this time counts as no answer; it only runs at
// start and on (rare) change notifications.
constexpr int callTimeoutMilliseconds = 500;

std::optional<QVariant> readProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                                     const QString& interface, const QString& name)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QString readSupplyAttribute(const QDir& supply, const QString& name)
{
    QFile file(supply.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

} // namespace

SystemPowerSource::SystemPowerSource(QObject* parent)
    : SystemPowerSource(QDBusConnection::systemBus(), QStringLiteral("/sys/class/power_supply"), Clock::system(), parent)
{
}

SystemPowerSource::SystemPowerSource(const QDBusConnection& bus, const QString& supplyFolder, Clock& clock, QObject* parent)
    : PowerSource(parent)
    , m_bus(bus)
    , m_supplyFolder(supplyFolder)
    , m_clock(clock)
{
}

SystemPowerSource::~SystemPowerSource()
{
    if (!m_bus.isConnected())
        return;
    if (m_observingPowerSource) {
        m_bus.disconnect(upowerService, upowerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(upowerPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    if (m_observingLowPowerMode) {
        for (const ProfilesDaemon& daemon : profilesDaemons) {
            m_bus.disconnect(daemon.service, daemon.path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                             SLOT(profilesPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
}

std::optional<bool> SystemPowerSource::readUPowerOnBattery() const
{
    const std::optional<QVariant> value = readProperty(m_bus, upowerService, upowerPath, upowerInterface, onBatteryProperty);
    if (!value || value->userType() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

bool SystemPowerSource::isOnExternalPower()
{
    if (const std::optional<bool> onBattery = readUPowerOnBattery())
        return !*onBattery;
    return isOnExternalPowerBySupplyFolder(m_supplyFolder);
}

bool SystemPowerSource::isLowPowerModeEnabled()
{
    for (const ProfilesDaemon& daemon : profilesDaemons) {
        const std::optional<QVariant> profile =
            readProperty(m_bus, daemon.service, daemon.path, daemon.interface, activeProfileProperty);
        if (profile && profile->userType() == QMetaType::QString)
            return profile->toString() == powerSaverProfile;
    }
    return false;
}

void SystemPowerSource::startObservingPowerSource()
{
    if (m_observingPowerSource)
        return;
    m_observingPowerSource = true;

    m_supplyPoll = m_clock.createTimer();
    m_supplyPoll->setSingleShot(false);
    m_supplyPoll->setCallback([this] { pollSupplyFolder(); });

    const bool haveUPower = readUPowerOnBattery().has_value();
    if (m_bus.isConnected()) {
        if (!m_bus.connect(upowerService, upowerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                           SLOT(upowerPropertiesChanged(QString, QVariantMap, QStringList)))) {
            qCWarning(lcPowerSource, "Cannot listen for UPower property changes");
        }
        m_upowerWatcher = new QDBusServiceWatcher(upowerService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_upowerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) { upowerOwnerChanged(newOwner); });
    }
    if (!haveUPower) {
        m_lastPolledExternal = isOnExternalPowerBySupplyFolder(m_supplyFolder);
        m_supplyPoll->start(std::chrono::milliseconds(supplyPollMilliseconds));
    }
}

void SystemPowerSource::startObservingLowPowerMode()
{
    if (m_observingLowPowerMode)
        return;
    m_observingLowPowerMode = true;
    if (!m_bus.isConnected())
        return;
    QStringList services;
    for (const ProfilesDaemon& daemon : profilesDaemons) {
        services << daemon.service;
        m_bus.connect(daemon.service, daemon.path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(profilesPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    // The daemon may start or stop after us.
    m_profilesWatcher = new QDBusServiceWatcher(this);
    m_profilesWatcher->setConnection(m_bus);
    m_profilesWatcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_profilesWatcher->setWatchedServices(services);
    connect(m_profilesWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { Q_EMIT lowPowerModeChanged(); });
}

void SystemPowerSource::upowerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList& invalidated)
{
    if (interface != upowerInterface)
        return;
    if (changed.contains(onBatteryProperty) || invalidated.contains(onBatteryProperty))
        Q_EMIT powerSourceChanged();
}

void SystemPowerSource::profilesPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated)
{
    bool known = false;
    for (const ProfilesDaemon& daemon : profilesDaemons)
        known = known || interface == daemon.interface;
    if (known && (changed.contains(activeProfileProperty) || invalidated.contains(activeProfileProperty)))
        Q_EMIT lowPowerModeChanged();
}

void SystemPowerSource::upowerOwnerChanged(const QString& newOwner)
{
    // UPower came or went: poll the power-supply folder only while it is away.
    if (newOwner.isEmpty()) {
        m_lastPolledExternal = isOnExternalPowerBySupplyFolder(m_supplyFolder);
        m_supplyPoll->start(std::chrono::milliseconds(supplyPollMilliseconds));
    } else {
        m_supplyPoll->stop();
    }
    Q_EMIT powerSourceChanged();
}

void SystemPowerSource::pollSupplyFolder()
{
    const bool external = isOnExternalPowerBySupplyFolder(m_supplyFolder);
    if (external == m_lastPolledExternal)
        return;
    m_lastPolledExternal = external;
    Q_EMIT powerSourceChanged();
}

bool SystemPowerSource::isOnExternalPowerBySupplyFolder(const QString& folder)
{
    const QDir root(folder);
    bool batteryDischarging = false;
    bool adapterOnline = false;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir supply(root.filePath(name));
        // Mice, keyboards and headsets report their own batteries with scope "Device".
        if (readSupplyAttribute(supply, QStringLiteral("scope")) == QStringLiteral("Device"))
            continue;
        const QString type = readSupplyAttribute(supply, QStringLiteral("type"));
        if (type == QStringLiteral("Battery") || type == QStringLiteral("UPS")) {
            if (readSupplyAttribute(supply, QStringLiteral("status")) == QStringLiteral("Discharging"))
                batteryDischarging = true;
        } else if (!type.isEmpty()) {
            if (readSupplyAttribute(supply, QStringLiteral("online")) == QStringLiteral("1"))
                adapterOnline = true;
        }
    }
    return !(batteryDischarging && !adapterOnline);
}
