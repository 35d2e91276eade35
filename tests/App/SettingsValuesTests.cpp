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

    for (const TerminalFontChoice& choice : TerminalFontChoice::offered(TerminalFontChoice::Catalog::system())) {
        const QFont font = makeFont(choice, 14.5);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.5) << qPrintable(choice.rawValue());
        EXPECT_EQ(font.family(), choice.isSystemMonospaced() ? systemMonospacedFont(14.5).family() : choice.familyName())
            << qPrintable(choice.rawValue());
    }
}

// A stored choice is read against what is installed. The raw values "menlo", "monaco" and
// "courier" of the first stored form read as the installed family the font system gives for
// those names, or as the system font.
TEST(TerminalFontChoice, StoredValuesReadAgainstTheInstalledFonts)
{
    TerminalFontChoice::Catalog fonts;
    fonts.families = {"DejaVu Sans Mono", "Liberation Mono"};
    fonts.defaultFamily = QStringLiteral("DejaVu Sans Mono");
    fonts.nearest = [](const QString& requested) -> std::optional<QString> {
        if (requested == "Courier")
            return QStringLiteral("Liberation Mono");
        if (requested == "Menlo")
            return QStringLiteral("DejaVu Sans Mono");
        return std::nullopt;
    };
    const TerminalFontChoice system = TerminalFontChoice::systemMonospaced;
    const TerminalFontChoice liberation = TerminalFontChoice::family("Liberation Mono");
    struct Case {
        const char* stored;
        std::optional<TerminalFontChoice> read;
    };
    const Case cases[] = {
        {"systemMonospaced", system},
        {"Liberation Mono", liberation},
        {"DejaVu Sans Mono", TerminalFontChoice::family("DejaVu Sans Mono")},
        {"courier", liberation},
        {"menlo", system},          // the nearest is the system font itself
        {"monaco", system},         // nothing installed for it
        {"Menlo", std::nullopt},    // a family that is not installed
        {"liberation mono", std::nullopt},
        {"Fira Code", std::nullopt},
        {"", std::nullopt},
        {" systemMonospaced", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalFontChoice::fromRawValue(QString::fromUtf8(c.stored), fonts), c.read) << '"' << c.stored << '"';

    // Where Courier has no nearer family than the system font, it is the system font.
    fonts.nearest = [](const QString&) -> std::optional<QString> { return QStringLiteral("DejaVu Sans Mono"); };
    EXPECT_EQ(TerminalFontChoice::fromRawValue("courier", fonts), system);

    EXPECT_EQ(system.rawValue(), "systemMonospaced");
    EXPECT_EQ(system.title(), "System Monospaced");
    EXPECT_EQ(liberation.rawValue(), "Liberation Mono");
    const QList<TerminalFontChoice> offered = TerminalFontChoice::offered(fonts);
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered.first(), system);
    EXPECT_EQ(offered.last(), liberation);
}

// On this system: the families fontconfig lists are fixed-pitch text fonts, the desktop's
// fixed font among them, and no colour emoji font (which calls itself monospaced too).
TEST(TerminalFontChoice, TheSystemOffersItsInstalledMonospacedFamilies)
{
    const TerminalFontChoice::Catalog fonts = TerminalFontChoice::Catalog::system();
    ASSERT_FALSE(fonts.families.isEmpty());
    ASSERT_TRUE(fonts.defaultFamily.has_value());
    EXPECT_TRUE(fonts.families.contains(*fonts.defaultFamily));
    for (const QString& family : fonts.families) {
        EXPECT_FALSE(family.contains(QStringLiteral("Emoji"))) << qPrintable(family);
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << qPrintable(family);
    }
    for (const char* former : {"menlo", "monaco", "courier"}) {
        const std::optional<TerminalFontChoice> read = TerminalFontChoice::fromRawValue(QString::fromLatin1(former), fonts);
        ASSERT_TRUE(read.has_value()) << former;
        EXPECT_TRUE(TerminalFontChoice::offered(fonts).contains(*read)) << former;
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
