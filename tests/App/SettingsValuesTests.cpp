#include "App/SettingsValues.h"
#include "App/TerminalAppearance.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Checks the declared order and raw strings of E, and that each raw string builds its case.
template <typename E>
void expectRawStrings(const std::vector<QString>& expected)
{
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), expected.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(fromRawValue<E>(expected[i]), cases[i]) << qPrintable(expected[i]);
    }
}

} // namespace

TEST(SettingsValues, CasesKeepTheirOrderAndRawStrings)
{
    expectRawStrings<AppearanceMode>({"system", "light", "dark"});
    expectRawStrings<TerminalFontChoice>({"systemMonospaced", "menlo", "monaco", "courier"});
    expectRawStrings<TerminalRendererMode>({"automatic", "cpu", "metal"});
    expectRawStrings<TerminalFrameRatePolicy>({"automatic", "matchDisplay", "cap60", "cap30"});
    expectRawStrings<WindowMaterial>({"underWindow", "sidebar", "headerView", "hudWindow"});
    expectRawStrings<AmbientReflectionMode>({"automatic", "always", "off"});
    expectRawStrings<UpdateSpeed>({"0.5", "1.0", "2.0", "5.0"});
}

TEST(SettingsValues, OnlyTheExactRawStringBuildsACase)
{
    for (const char* stored : {"Metal", "METAL", " metal", "metal ", "metal\n", "", "gpu"})
        EXPECT_FALSE(fromRawValue<TerminalRendererMode>(QString::fromUtf8(stored)).has_value()) << '"' << stored << '"';
    for (const char* stored : {"1", "0.50", "1.00", ".5", "5", "fast", "normal"})
        EXPECT_FALSE(fromRawValue<UpdateSpeed>(QString::fromUtf8(stored)).has_value()) << '"' << stored << '"';
    for (const char* stored : {"MatchDisplay", "cap 60", "automatic "})
        EXPECT_FALSE(fromRawValue<TerminalFrameRatePolicy>(QString::fromUtf8(stored)).has_value()) << '"' << stored << '"';
    EXPECT_FALSE(fromRawValue<AppearanceMode>(QStringLiteral("System")).has_value());
}

TEST(SettingsValues, MaterialsAndIntervalsFollowTheCaseOrder)
{
    const std::vector<int> materials{21, 7, 10, 13};
    const auto materialCases = allCases<WindowMaterial>();
    for (size_t i = 0; i < materialCases.size(); ++i)
        EXPECT_EQ(visualEffectMaterial(materialCases[i]), materials[i]);

    const std::vector<double> seconds{0.5, 1.0, 2.0, 5.0};
    const auto speeds = allCases<UpdateSpeed>();
    for (size_t i = 0; i < speeds.size(); ++i)
        EXPECT_EQ(updateSpeedInterval(speeds[i]), seconds[i]);
}

TEST(TerminalFontChoiceFont, AMissingFamilyFallsBackToTheRegularSystemMonospacedFont)
{
    const QFont fallback = makeFont(QStringLiteral("Quillora No Such Family"), 17);
    EXPECT_EQ(fallback.family(), systemMonospacedFont(17).family());
    EXPECT_DOUBLE_EQ(fallback.pointSizeF(), 17);
    EXPECT_EQ(fallback.weight(), QFont::Normal);

    for (const TerminalFontChoice choice : allCases<TerminalFontChoice>()) {
        const QFont font = makeFont(choice, 14.5);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.5) << qPrintable(rawValue(choice));
        const std::optional<QString> family = fontFamilyName(choice);
        const bool installed = family && QFontDatabase::hasFamily(*family);
        EXPECT_EQ(font.family(), installed ? *family : systemMonospacedFont(14.5).family()) << qPrintable(rawValue(choice));
    }
}

TEST(TerminalAppearance, EqualityGoesByEveryFieldAndNaNNeverMatches)
{
    const TerminalAppearance base{0.85, WindowMaterial::sidebar, true};
    EXPECT_EQ(base, (TerminalAppearance{0.85, WindowMaterial::sidebar, true}));
    EXPECT_NE(base, (TerminalAppearance{0.85, WindowMaterial::sidebar, false}));
    EXPECT_NE(base, (TerminalAppearance{0.85, WindowMaterial::hudWindow, true}));
    EXPECT_NE(base, (TerminalAppearance{0.86, WindowMaterial::sidebar, true}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE((TerminalAppearance{nan, WindowMaterial::sidebar, true}), (TerminalAppearance{nan, WindowMaterial::sidebar, true}));
}
