#include "Services/DesktopAccessibilitySource.h"

#include "Platform/DisplayCompositing.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccessibility, "Quillora.Accessibility")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeA11yNamespace = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kdeNamespace = QStringLiteral("org.kde.kdeglobals.KDE");

// Only read when the source is made; the portal is normally running with the session.
constexpr int callTimeoutMilliseconds = 1000;

QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// A portal number: an unsigned or signed integer, a double, or (KDE) a decimal string.
std::optional<double> numberSetting(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolSetting(const QVariant& value)
{
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QVariant setting(const QMap<QString, QVariantMap>& settings, const QString& settingNamespace, const QString& key)
{
    return unwrapped(settings.value(settingNamespace).value(key));
}

} // namespace

DesktopAccessibilitySource::DesktopAccessibilitySource(QObject* parent)
    : DesktopAccessibilitySource(QDBusConnection::sessionBus(), &DisplayCompositing::isCompositing, parent)
{
}

DesktopAccessibilitySource::DesktopAccessibilitySource(const QDBusConnection& bus, CompositingProbe compositing, QObject* parent)
    : AccessibilitySource(parent)
    , m_bus(bus)
    , m_compositing(std::move(compositing))
{
    if (!m_bus.isConnected())
        return;
    // The signal's slot is matched by its parameter type names; QDBusVariant is not known by
    // name until it is registered, and the signal would then be dropped without a word.
    qRegisterMetaType<QDBusVariant>();
    m_listening = m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                                SLOT(settingChanged(QString, QString, QDBusVariant)));
    readPortalSettings();
}

DesktopAccessibilitySource::~DesktopAccessibilitySource()
{
    if (m_listening) {
        m_bus.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

const QStringList& DesktopAccessibilitySource::settingNamespaces()
{
    static const QStringList namespaces{appearanceNamespace, gnomeInterfaceNamespace, gnomeA11yNamespace, kdeNamespace};
    return namespaces;
}

AccessibilityOptions DesktopAccessibilitySource::read()
{
    return optionsFrom(m_settings, m_compositing ? m_compositing() : std::nullopt);
}

void DesktopAccessibilitySource::readPortalSettings()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("ReadAll"));
    call << settingNamespaces();
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcAccessibility, "No desktop portal settings: %s", qUtf8Printable(reply.errorName()));
        return;
    }
    const QVariant first = reply.arguments().constFirst();
    if (first.userType() != qMetaTypeId<QDBusArgument>() || reply.signature() != QStringLiteral("a{sa{sv}}"))
        return;
    const QDBusArgument argument = first.value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QString settingNamespace;
        QVariantMap values;
        argument.beginMapEntry();
        argument >> settingNamespace >> values;
        argument.endMapEntry();
        m_settings.insert(settingNamespace, values);
    }
    argument.endMap();
}

void DesktopAccessibilitySource::settingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    if (!settingNamespaces().contains(settingNamespace))
        return;
    m_settings[settingNamespace].insert(key, unwrapped(value.variant()));
    Q_EMIT optionsChanged();
}

AccessibilityOptions DesktopAccessibilitySource::optionsFrom(const QMap<QString, QVariantMap>& settings,
                                                             std::optional<bool> compositing)
{
    AccessibilityOptions options;

    const std::optional<double> contrast = numberSetting(setting(settings, appearanceNamespace, QStringLiteral("contrast")));
    const std::optional<bool> gnomeHighContrast = boolSetting(setting(settings, gnomeA11yNamespace, QStringLiteral("high-contrast")));
    options.increaseContrast = contrast == 1.0 || gnomeHighContrast == true;

    const std::optional<double> reducedMotion =
        numberSetting(setting(settings, appearanceNamespace, QStringLiteral("reduced-motion")));
    const std::optional<bool> animations =
        boolSetting(setting(settings, gnomeInterfaceNamespace, QStringLiteral("enable-animations")));
    const std::optional<double> kdeFactor =
        numberSetting(setting(settings, kdeNamespace, QStringLiteral("AnimationDurationFactor")));
    options.reduceMotion = reducedMotion == 1.0 || animations == false || kdeFactor == 0.0;

    options.reduceTransparency = compositing == false;
    return options;
}
