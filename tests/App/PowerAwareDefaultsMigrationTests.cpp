#include "App/PowerAwareDefaultsMigration.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString rendererKey = QStringLiteral("terminalRendererMode");
const QString frameRateKey = QStringLiteral("terminalFrameRatePolicy");

struct MigrationCase {
    const char* name;
    QVariantMap stored;
    std::optional<QString> renderer;   // expected afterwards; absent: the key stays missing
    std::optional<QString> frameRate;
};

} // namespace

TEST(PowerAwareDefaultsMigration, RewritesOnlyTheOldDefaultsOnTheFirstRun)
{
    const QString versionKey = PowerAwareDefaultsMigration::versionKey;
    const std::vector<MigrationCase> cases{
        {"cpu becomes automatic, cap30 stays", {{rendererKey, "cpu"}, {frameRateKey, "cap30"}}, "automatic", "cap30"},
        {"matchDisplay becomes automatic, metal stays", {{rendererKey, "metal"}, {frameRateKey, "matchDisplay"}}, "metal", "automatic"},
        {"nothing stored, nothing written", {}, std::nullopt, std::nullopt},
        {"only exact strings count", {{rendererKey, "CPU"}, {frameRateKey, "matchDisplay "}}, "CPU", "matchDisplay "},
        {"cap60 is kept", {{rendererKey, "automatic"}, {frameRateKey, "cap60"}}, "automatic", "cap60"},
        {"a wrong type is left alone", {{rendererKey, true}}, std::nullopt, std::nullopt},
        {"already ran", {{rendererKey, "cpu"}, {frameRateKey, "matchDisplay"}, {versionKey, QVariant::fromValue<qint64>(1)}}, "cpu", "matchDisplay"},
        {"a later version", {{rendererKey, "cpu"}, {versionKey, QVariant::fromValue<qint64>(2)}}, "cpu", std::nullopt},
        {"version written as a number", {{rendererKey, "cpu"}, {versionKey, QVariant(1.0)}}, "cpu", std::nullopt},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>(c.stored));
        PowerAwareDefaultsMigration::run(defaults, rendererKey, frameRateKey);
        EXPECT_EQ(defaults.stringValue(rendererKey), c.renderer);
        EXPECT_EQ(defaults.stringValue(frameRateKey), c.frameRate);
        EXPECT_GE(defaults.doubleValue(versionKey).value_or(0), 1);
    }
}

TEST(PowerAwareDefaultsMigration, ASecondRunChangesNothing)
{
    auto store = std::make_unique<MemoryDefaultsStore>(QVariantMap{{rendererKey, "cpu"}});
    MemoryDefaultsStore* raw = store.get();
    UserDefaults defaults(std::move(store));

    PowerAwareDefaultsMigration::run(defaults, rendererKey, frameRateKey);
    EXPECT_EQ(defaults.stringValue(rendererKey), QStringLiteral("automatic"));
    EXPECT_EQ(defaults.integerValue(PowerAwareDefaultsMigration::versionKey), 1);

    // The user picks the CPU renderer afterwards; it must survive every later start.
    defaults.setString(rendererKey, QStringLiteral("cpu"));
    defaults.setString(frameRateKey, QStringLiteral("matchDisplay"));
    const int writes = raw->saveCount();
    PowerAwareDefaultsMigration::run(defaults, rendererKey, frameRateKey);
    EXPECT_EQ(raw->saveCount(), writes);
    EXPECT_EQ(defaults.stringValue(rendererKey), QStringLiteral("cpu"));
    EXPECT_EQ(defaults.stringValue(frameRateKey), QStringLiteral("matchDisplay"));
}
