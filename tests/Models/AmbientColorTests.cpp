#include "Models/AmbientColorAccumulator.h"
#include "Models/AmbientScreenAccumulation.h"
#include "Models/AmbientTerminalColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Resolved = AmbientColorAccumulator::Resolved;
using Lab = AmbientColorAccumulator::Oklab;

Lab labOf(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return AmbientColorAccumulator::oklab(rgb.redF(), rgb.greenF(), rgb.blueF());
}

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor grey(128, 128, 128);
const QColor palePink(255, 230, 230);

} // namespace

TEST(AmbientColorAccumulator, ConvertsBetweenSrgbAndOklab)
{
    const Lab white = AmbientColorAccumulator::oklab(1, 1, 1);
    EXPECT_NEAR(white.L, 1, 1e-6);
    EXPECT_NEAR(white.a, 0, 1e-6);
    EXPECT_NEAR(white.b, 0, 1e-6);
    const Lab black = AmbientColorAccumulator::oklab(0, 0, 0);
    EXPECT_EQ(black.L, 0);
    EXPECT_EQ(black.a, 0);
    EXPECT_EQ(black.b, 0);

    // The published Oklab coordinates of sRGB red.
    const Lab pureRed = AmbientColorAccumulator::oklab(1, 0, 0);
    EXPECT_NEAR(pureRed.L, 0.627955, 1e-5);
    EXPECT_NEAR(pureRed.a, 0.224863, 1e-5);
    EXPECT_NEAR(pureRed.b, 0.125846, 1e-5);

    // Out-of-range and NaN components are clamped before anything else.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Lab clamped = AmbientColorAccumulator::oklab(1.2, -0.1, nan);
    EXPECT_EQ(clamped.L, pureRed.L);
    EXPECT_EQ(clamped.a, pureRed.a);
    EXPECT_EQ(clamped.b, pureRed.b);

    // The two transforms undo each other inside the gamut.
    for (const auto& [r, g, b] : std::vector<std::tuple<double, double, double>>{{0.2, 0.5, 0.9}, {0.9, 0.1, 0.3}, {0.02, 0.03, 0.01}}) {
        const Lab lab = AmbientColorAccumulator::oklab(r, g, b);
        const AmbientColorAccumulator::Srgb back = AmbientColorAccumulator::srgb(lab.L, lab.a, lab.b);
        EXPECT_NEAR(back.red, r, 1e-6);
        EXPECT_NEAR(back.green, g, 1e-6);
        EXPECT_NEAR(back.blue, b, 1e-6);
    }

    const AmbientColorAccumulator::Srgb neutral = AmbientColorAccumulator::srgb(0.78, 0, 0);
    EXPECT_NEAR(neutral.red, neutral.green, 1e-6);
    EXPECT_NEAR(neutral.green, neutral.blue, 1e-6);
    for (const double component : {AmbientColorAccumulator::srgb(0.9, 0.5, -0.5).red, AmbientColorAccumulator::srgb(0.9, 0.5, -0.5).blue,
                                   AmbientColorAccumulator::srgb(0.1, -0.6, 0.4).green, AmbientColorAccumulator::srgb(0.1, -0.6, 0.4).blue}) {
        EXPECT_GE(component, 0);
        EXPECT_LE(component, 1);
    }
}

TEST(AmbientTerminalColor, WithoutEnergyTheTintIsNeutralWhateverTheBands)
{
    const QList<Resolved> colouredBands(12, Resolved{0.1, 0.05, 1});
    for (const double energy : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        const AmbientTerminalColor tint = AmbientTerminalColor::make(Resolved{0.1, 0.05, energy}, colouredBands);
        EXPECT_EQ(tint, AmbientTerminalColor::neutral());
        EXPECT_TRUE(tint.bands.isEmpty());
        EXPECT_EQ(tint.color.alpha(), 0);
    }
}

TEST(AmbientTerminalColor, TheOverallTintKeepsItsChromaAndBandsAreBoosted)
{
    const double a = 0.04;
    const double b = 0.03;  // chroma 0.05
    const QList<Resolved> bands{
        Resolved{a, b, 0.5},                  // boosted to chroma 0.0675
        Resolved{0, 0, 0},                    // no energy: neutral
        Resolved{0.2, 0.15, 1},               // chroma 0.25: capped at 0.3
        Resolved{0.32, 0.24, 1},              // chroma 0.4: capped at 0.3 as well
        Resolved{0, 0, 0.3},                  // energy without chroma: grey
    };
    const AmbientTerminalColor tint = AmbientTerminalColor::make(Resolved{a, b, 0.8}, bands);

    EXPECT_EQ(tint.energy, 0.8);
    EXPECT_EQ(tint.color.alpha(), 255);
    const Lab overall = labOf(tint.color);
    EXPECT_NEAR(overall.L, 0.78, 1e-3);
    EXPECT_NEAR(overall.a, a, 1e-3);
    EXPECT_NEAR(overall.b, b, 1e-3);

    ASSERT_EQ(tint.bands.size(), 5);
    const Lab boosted = labOf(tint.bands[0].color);
    EXPECT_NEAR(boosted.L, 0.7, 1e-3);
    EXPECT_NEAR(AmbientColorAccumulator::chroma(boosted.a, boosted.b), 0.0675, 1e-3);
    EXPECT_NEAR(std::atan2(boosted.b, boosted.a), std::atan2(b, a), 1e-2);  // same hue
    EXPECT_EQ(tint.bands[0].energy, 0.5);
    EXPECT_EQ(tint.bands[1], AmbientTerminalColor::Band::neutral());
    EXPECT_EQ(tint.bands[2].color, tint.bands[3].color);
    const Lab greyBand = labOf(tint.bands[4].color);
    EXPECT_NEAR(greyBand.L, 0.7, 1e-3);
    EXPECT_NEAR(AmbientColorAccumulator::chroma(greyBand.a, greyBand.b), 0, 1e-3);
}

TEST(AmbientScreenAccumulation, RowsFallIntoTwelveBands)
{
    struct Case {
        int rows;
        std::vector<int> expected;  // band of each row
    };
    const std::vector<Case> cases{
        {24, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11}},
        {6, {0, 2, 4, 6, 8, 10}},
        {1, {0}},
        {13, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ(AmbientScreenAccumulation::bandOfRow(row, c.rows), c.expected[size_t(row)]) << c.rows << " rows, row " << row;
    }
    EXPECT_EQ(AmbientScreenAccumulation::bandOfRow(79, 80), 11);
}

TEST(AmbientScreenAccumulation, KnownColoursGiveTheTargetsOfTheirCoverage)
{
    // One screen: `cells` cells per band in the bands given, of which the listed cells carry
    // colours; everything else is drawn in the default colours.
    struct Cell {
        int band;
        std::optional<QColor> foreground;
        std::optional<QColor> background;
    };
    struct Case {
        const char* name;
        int cellsPerBand;
        std::vector<Cell> coloured;
        double energy;                    // overall target energy
        std::optional<QColor> meanOf;     // the single colour the mean chroma must equal
        std::vector<std::pair<int, double>> bandEnergies;  // bands with energy; all others 0
    };
    const std::vector<Case> cases{
        {"default colours only", 10, {}, 0, std::nullopt, {}},
        {"grey and pale colours never count", 10,
         {{0, grey, grey}, {1, palePink, palePink}, {2, std::nullopt, QColor(250, 250, 240)}}, 0, std::nullopt, {}},
        {"one red letter in ten cells of one band", 10, {{5, red, std::nullopt}}, 0.7 + 0.3 * (1.0 / (0.2 * 120)), red, {{5, 0.5}}},
        {"one red background in ten cells", 10, {{0, std::nullopt, red}}, 0.7 + 0.3 * (2.5 / (0.2 * 120)), red, {{0, 1.0}}},
        {"an invalid colour is skipped but the cell counts", 1, {{3, QColor(), red}}, 1.0 /* coverage 2.5 / 2.4, capped */, red, {{3, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmbientScreenAccumulation screen;
        std::vector<int> plain(AmbientScreenAccumulation::bandCount, c.cellsPerBand);
        for (const Cell& cell : c.coloured) {
            screen.addCell(cell.band, cell.foreground, cell.background);
            --plain[size_t(cell.band)];
        }
        for (int band = 0; band < AmbientScreenAccumulation::bandCount; ++band) {
            for (int i = 0; i < plain[size_t(band)]; ++i)
                screen.addCell(band, std::nullopt, std::nullopt);
        }
        EXPECT_EQ(screen.visitedCells(), c.cellsPerBand * AmbientScreenAccumulation::bandCount);

        const Resolved target = screen.target();
        EXPECT_NEAR(target.energy, c.energy, 1e-12);
        if (c.meanOf) {
            const Lab lab = labOf(*c.meanOf);
            EXPECT_NEAR(target.a, lab.a, 1e-12);
            EXPECT_NEAR(target.b, lab.b, 1e-12);
        } else {
            EXPECT_TRUE(target.isZero());
        }

        const QList<Resolved> bands = screen.bandTargets();
        ASSERT_EQ(bands.size(), AmbientScreenAccumulation::bandCount);
        for (int band = 0; band < AmbientScreenAccumulation::bandCount; ++band) {
            double expected = 0;
            for (const auto& [index, energy] : c.bandEnergies)
                expected = index == band ? energy : expected;
            EXPECT_NEAR(bands[band].energy, expected, 1e-12) << "band " << band;
            if (expected == 0) {
                EXPECT_TRUE(bands[band].isZero()) << "band " << band;
            }
        }
    }
}

TEST(AmbientScreenAccumulation, ABackgroundWeighsTwoAndAHalfLetters)
{
    AmbientScreenAccumulation screen;
    screen.addCell(0, std::nullopt, red);
    screen.addCell(0, blue, std::nullopt);
    for (int i = 0; i < 18; ++i)
        screen.addCell(0, std::nullopt, std::nullopt);

    const Lab r = labOf(red);
    const Lab b = labOf(blue);
    const Resolved target = screen.target();
    EXPECT_NEAR(target.a, (2.5 * r.a + b.a) / 3.5, 1e-12);
    EXPECT_NEAR(target.b, (2.5 * r.b + b.b) / 3.5, 1e-12);
    EXPECT_NEAR(target.energy, 0.7 + 0.3 * (3.5 / 4.0), 1e-12);  // coverage 3.5 / (0.2 × 20)
    EXPECT_NEAR(screen.bandTargets()[0].energy, 0.875, 1e-12);   // no floor for a band

    // A whole screen of saturated backgrounds: coverage 12.5, full energy.
    AmbientScreenAccumulation full;
    for (int i = 0; i < 24 * 80; ++i)
        full.addCell(AmbientScreenAccumulation::bandOfRow(i / 80, 24), std::nullopt, red);
    EXPECT_EQ(full.target().energy, 1.0);
    for (const Resolved& band : full.bandTargets())
        EXPECT_EQ(band.energy, 1.0);
}

TEST(AmbientScreenAccumulation, ManyDifferentColoursEachCountAsThemselves)
{
    // More colours than the conversion cache holds (1,080, so it starts over), each repeated,
    // against a plain tally; then, after reset(), a pass of its own.
    AmbientScreenAccumulation screen;
    const auto tally = [&screen](int rounds) {
        AmbientColorAccumulator reference;
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 1080; ++i) {
                const QColor color = QColor::fromHsv(i % 360, 120 + 45 * (i / 360), 255).toRgb();
                screen.addCell(0, color, std::nullopt);
                const Lab lab = labOf(color);
                if (AmbientColorAccumulator::chroma(lab.a, lab.b) >= AmbientScreenAccumulation::minimumChroma)
                    reference.add(lab.a, lab.b, 1);
            }
        }
        return reference;
    };
    AmbientColorAccumulator reference = tally(2);
    Resolved target = screen.target();
    Resolved expected = reference.resolved(target.energy);
    EXPECT_GT(reference.totalWeight, 1000);
    EXPECT_DOUBLE_EQ(target.a, expected.a);
    EXPECT_DOUBLE_EQ(target.b, expected.b);

    screen.reset();
    EXPECT_EQ(screen.visitedCells(), 0);
    EXPECT_EQ(screen.target(), Resolved{});
    reference = tally(1);
    target = screen.target();
    expected = reference.resolved(target.energy);
    EXPECT_EQ(screen.visitedCells(), 1080);
    EXPECT_DOUBLE_EQ(target.a, expected.a);
    EXPECT_DOUBLE_EQ(target.b, expected.b);
}
