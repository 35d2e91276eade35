#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

TEST(AppUpdater, BackgroundChecksAreDueTwelveHoursAfterTheLast)
{
    const struct {
        std::optional<qint64> lastCheckSecondsAgo;  // absent: never checked
        bool due;
    } cases[] = {
        {std::nullopt, true},
        {60, false},
        {43199, false},
        {43200, true},
        {-3600, true},  // a stored date in the future does not block
    };
    for (const auto& c : cases) {
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        if (c.lastCheckSecondsAgo)
            defaults.setDate(AppUpdater::lastBackgroundCheckKey, kNow.addSecs(-*c.lastCheckSecondsAgo));
        const auto before = defaults.dateValue(AppUpdater::lastBackgroundCheckKey);
        AppUpdater updater;
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        EXPECT_EQ(defaults.dateValue(AppUpdater::lastBackgroundCheckKey), c.due ? std::optional(kNow) : before)
            << c.lastCheckSecondsAgo.value_or(-1);
        EXPECT_FALSE(updater.availableUpdateVersion().has_value());
    }
}

TEST(AppUpdater, ATestRunnerNeverStartsABackgroundCheck)
{
    for (const char* variable : {"XCTestConfigurationFilePath", "XCTestSessionIdentifier"}) {
        qputenv(variable, "1");
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        AppUpdater updater;
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        qunsetenv(variable);
        EXPECT_FALSE(defaults.dateValue(AppUpdater::lastBackgroundCheckKey).has_value()) << variable;
    }
}

} // namespace
