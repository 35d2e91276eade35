#include "Services/AccessibilityPreferences.h"
#include "Services/DesktopAccessibilitySource.h"
#include "Services/ManualAccessibilitySource.h"

#include "support/PrivateDBus.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMutex>
#include <QSignalSpy>

#include <optional>
#include <vector>

namespace {

using Settings = QMap<QString, QVariantMap>;

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");

} // namespace

TEST(AccessibilityPreferences, AnnouncesEachFlagThatChangedAndNothingElse)
{
    auto owned = std::make_unique<ManualAccessibilitySource>(AccessibilityOptions{true, false, false});
    ManualAccessibilitySource* source = owned.get();
    AccessibilityPreferences preferences(std::move(owned));
    EXPECT_TRUE(preferences.reduceTransparency());  // read when made, before any notification
    QSignalSpy transparency(&preferences, &AccessibilityPreferences::reduceTransparencyChanged);
    QSignalSpy contrast(&preferences, &AccessibilityPreferences::increaseContrastChanged);
    QSignalSpy motion(&preferences, &AccessibilityPreferences::reduceMotionChanged);

    source->setOptions({true, false, true});  // Reduce Motion turned on
    EXPECT_TRUE(preferences.reduceMotion());
    EXPECT_TRUE(preferences.reduceTransparency());
    EXPECT_EQ(transparency.count(), 0);
    EXPECT_EQ(contrast.count(), 0);
    ASSERT_EQ(motion.count(), 1);
    EXPECT_EQ(motion.at(0).at(0).toBool(), true);

    source->setOptions({true, false, true});  // a notification without a change
    EXPECT_EQ(motion.count(), 1);

    source->setOptions({false, true, true});
    EXPECT_EQ(transparency.count(), 1);
    EXPECT_EQ(contrast.count(), 1);
}

TEST(AccessibilityPreferences, TheSharedPreferencesCanBeReplacedAndComeBackWhenTheReplacementGoes)
{
    const AccessibilityPreferences* replaced = nullptr;
    {
        AccessibilityPreferences installed(std::make_unique<ManualAccessibilitySource>());
        AccessibilityPreferences::setShared(&installed);
        EXPECT_EQ(&AccessibilityPreferences::shared(), &installed);
        replaced = &installed;
    }
    // The replacement is gone: the desktop's preferences serve again.
    EXPECT_NE(&AccessibilityPreferences::shared(), replaced);
    EXPECT_EQ(&AccessibilityPreferences::shared(), &AccessibilityPreferences::shared());
}

TEST(DesktopAccessibilitySource, PortalSettingsAndTheCompositorGiveTheOptions)
{
    struct Case {
        const char* name;
        Settings settings;
        std::optional<bool> compositing;
        AccessibilityOptions expected;
    };
    const std::vector<Case> cases{
        {"nothing known", {}, std::nullopt, {false, false, false}},
        {"no compositor", {}, false, {true, false, false}},
        {"a compositor", {}, true, {false, false, false}},
        {"portal high contrast", {{appearance, {{"contrast", 1u}}}}, true, {false, true, false}},
        {"portal no contrast preference", {{appearance, {{"contrast", 0u}}}}, true, {false, false, false}},
        {"portal reduced motion", {{appearance, {{"reduced-motion", 1u}}}}, true, {false, false, true}},
        {"GNOME animations off", {{gnomeInterface, {{"enable-animations", false}}}}, true, {false, false, true}},
        {"GNOME animations on", {{gnomeInterface, {{"enable-animations", true}}}}, true, {false, false, false}},
        {"GNOME high contrast", {{gnomeA11y, {{"high-contrast", true}}}}, true, {false, true, false}},
        {"KDE animations off (text)", {{kde, {{"AnimationDurationFactor", "0"}}}}, true, {false, false, true}},
        {"KDE animations off (number)", {{kde, {{"AnimationDurationFactor", 0.0}}}}, true, {false, false, true}},
        {"KDE animations slowed", {{kde, {{"AnimationDurationFactor", "0.5"}}}}, true, {false, false, false}},
        {"a value of the wrong type is ignored", {{gnomeInterface, {{"enable-animations", "false"}}}}, true, {false, false, false}},
        {"a nested variant is unwrapped", {{appearance, {{"contrast", QVariant::fromValue(QDBusVariant(1u))}}}}, true, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopAccessibilitySource::optionsFrom(c.settings, c.compositing), c.expected);
    }
}

// A fake of the desktop portal's settings interface, served on a private bus.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortalSettings(Settings settings)
        : m_settings(std::move(settings))
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE Settings ReadAll(const QStringList& namespaces)
    {
        QMutexLocker lock(&m_mutex);
        Settings answer;
        for (const QString& name : namespaces) {
            if (m_settings.contains(name))
                answer.insert(name, m_settings.value(name));
        }
        return answer;
    }

private:
    QMutex m_mutex;
    Settings m_settings;
};

TEST(DesktopAccessibilitySource, ReadsThePortalAndFollowsItsChanges)
{
    qDBusRegisterMetaType<Settings>();
    PrivateDBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    ASSERT_TRUE(bus.serve(QStringLiteral("org.freedesktop.portal.Desktop"), path,
                          new FakePortalSettings({{appearance, {{"contrast", 1u}, {"color-scheme", 1u}}},
                                                  {QStringLiteral("org.example.other"), {{"x", 1}}}})));

    AccessibilityPreferences preferences(
        std::make_unique<DesktopAccessibilitySource>(bus.clientConnection(), [] { return std::optional<bool>(false); }));
    EXPECT_TRUE(preferences.increaseContrast());
    EXPECT_TRUE(preferences.reduceTransparency());  // no compositor
    EXPECT_FALSE(preferences.reduceMotion());

    QSignalSpy motion(&preferences, &AccessibilityPreferences::reduceMotionChanged);
    const auto settingChanged = [&](const QString& space, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        return bus.emitSignal(signal);
    };
    ASSERT_TRUE(settingChanged(QStringLiteral("org.example.other"), QStringLiteral("reduced-motion"), 1u));
    ASSERT_TRUE(settingChanged(gnomeInterface, QStringLiteral("enable-animations"), false));
    ASSERT_TRUE(motion.wait(60000));
    EXPECT_TRUE(preferences.reduceMotion());
    EXPECT_TRUE(preferences.increaseContrast());
}

#include "AccessibilityPreferencesTests.moc"
