#include "Services/AccessibilityPreferences.h"
#include "Services/ManualAccessibilitySource.h"
#include "Views/Chrome/AmbientReflectionView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Band = AmbientTerminalColor::Band;

const QColor teal = QColor::fromRgbF(0.2f, 0.7f, 0.6f);
const QColor violet = QColor::fromRgbF(0.6f, 0.3f, 0.9f);

QList<Band> bandsWithEnergyAt(const std::vector<std::pair<int, QColor>>& coloured, int count = 12)
{
    QList<Band> bands(count, Band::neutral());
    for (const auto& [index, color] : coloured)
        bands[index] = Band{color, 1};
    return bands;
}

AmbientTerminalColor fullTint()
{
    AmbientTerminalColor tint{teal, 1, {}};
    for (int i = 0; i < 12; ++i)
        tint.bands.append(Band{i < 6 ? teal : violet, 1});
    return tint;
}

struct ReflectionFixture {
    explicit ReflectionFixture(AccessibilityOptions options = {})
        : source(new ManualAccessibilitySource(options))
        , preferences(std::unique_ptr<AccessibilitySource>(source))
        , view(nullptr, &preferences)
    {
        view.resize(120, 240);
    }

    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    ManualAccessibilitySource* source;
    AccessibilityPreferences preferences;
    AmbientReflectionView view;
};

bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(AmbientReflectionView, GradientStopsScaleWithClampedEnergyAndIntensity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double energy;
        double intensity;
        double strength;
    };
    for (const Case& c : std::vector<Case>{{1, 1, 0.65}, {1, 2, 0.65}, {2, 1, 0.65}, {0.5, 0.5, 0.1625},
                                           {1, -1, 0}, {0, 1, 0}, {nan, 1, 0}, {1, nan, 0}}) {
        SCOPED_TRACE(testing::Message() << "energy " << c.energy << ", intensity " << c.intensity);
        const auto stops = AmbientReflectionView::gradientStops(c.energy, c.intensity);
        const std::vector<std::pair<double, double>> expected{
            {c.strength, 0}, {0.72 * c.strength, 0.09}, {0.35 * c.strength, 0.5}, {0.12 * c.strength, 1}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(stops[i].alpha, expected[i].first, 1e-12);
            EXPECT_EQ(stops[i].location, expected[i].second);
        }
    }
    const auto full = AmbientReflectionView::gradientStops(1, 1);
    EXPECT_NEAR(full[1].alpha, 0.468, 1e-12);
    EXPECT_NEAR(full[2].alpha, 0.2275, 1e-12);
    EXPECT_NEAR(full[3].alpha, 0.078, 1e-12);
}

TEST(AmbientReflectionView, BandStopsBorrowTheNearestColourAboveFirst)
{
    const QList<AmbientReflectionView::BandStop> single = AmbientReflectionView::telltaleStops(bandsWithEnergyAt({{5, teal}}), 1);
    ASSERT_EQ(single.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(single[i].color, teal) << i;
        EXPECT_NEAR(single[i].location, (i + 0.5) / 12, 1e-12);
        EXPECT_NEAR(single[i].alpha, i == 5 ? 0.65 : 0, 1e-12) << i;
    }

    const QList<AmbientReflectionView::BandStop> two = AmbientReflectionView::telltaleStops(bandsWithEnergyAt({{3, teal}, {7, violet}}), 1);
    EXPECT_EQ(two[5].color, teal);    // equal distance: the band above wins
    EXPECT_EQ(two[6].color, violet);  // nearer below
    EXPECT_EQ(two[0].color, teal);
    EXPECT_EQ(two[11].color, violet);

    QList<Band> partial = bandsWithEnergyAt({}, 4);
    partial[2] = Band{violet, 0.25};
    const QList<AmbientReflectionView::BandStop> weak = AmbientReflectionView::telltaleStops(partial, 0.5);
    EXPECT_NEAR(weak[2].alpha, std::sqrt(0.25) * 0.5 * 0.65, 1e-12);

    for (const AmbientReflectionView::BandStop& stop : AmbientReflectionView::telltaleStops(bandsWithEnergyAt({}), 1)) {
        EXPECT_EQ(stop.color.alpha(), 0);
        EXPECT_EQ(stop.alpha, 0);
    }
    EXPECT_TRUE(AmbientReflectionView::telltaleStops({}, 1).isEmpty());
}

TEST(AmbientReflectionView, PaintsNothingForNeutralTintsZeroIntensityOrReducedTransparency)
{
    ReflectionFixture f;
    f.view.setIntensity(1);
    f.view.setAmbient(AmbientTerminalColor::neutral());
    EXPECT_TRUE(isBlank(f.render()));

    // Localized with bands that are all neutral: nothing, not the uniform layer.
    f.view.setRendering(AmbientReflectionView::Rendering::localized);
    f.view.setAmbient(AmbientTerminalColor{teal, 1, bandsWithEnergyAt({})});
    EXPECT_TRUE(isBlank(f.render()));

    f.view.setAmbient(fullTint());
    f.view.setIntensity(0);
    EXPECT_TRUE(isBlank(f.render()));

    f.view.setIntensity(1);
    EXPECT_FALSE(isBlank(f.render()));
    f.source->setOptions({true, false, false});
    EXPECT_TRUE(isBlank(f.render()));
}

TEST(AmbientReflectionView, TheUniformTintFadesFromTheTrailingEdge)
{
    ReflectionFixture f;
    f.view.setRendering(AmbientReflectionView::Rendering::uniform);
    f.view.setIntensity(1);
    f.view.setAmbient(fullTint());  // a hidden view takes the values at once
    EXPECT_EQ(f.view.ambient(), fullTint());

    const QImage image = f.render();
    const QColor trailing = image.pixelColor(119, 100);
    const QColor leading = image.pixelColor(0, 100);
    EXPECT_NEAR(trailing.alphaF(), 0.65, 0.02);
    EXPECT_NEAR(leading.alphaF(), 0.078, 0.02);
    EXPECT_NEAR(trailing.redF(), teal.redF(), 0.02);
    EXPECT_NEAR(trailing.greenF(), teal.greenF(), 0.02);

    f.view.setLayoutDirection(Qt::RightToLeft);
    const QImage mirrored = f.render();
    EXPECT_NEAR(mirrored.pixelColor(0, 100).alphaF(), 0.65, 0.02);
    EXPECT_NEAR(mirrored.pixelColor(119, 100).alphaF(), 0.078, 0.02);
}

TEST(AmbientReflectionView, TheLocalizedTintShowsEachBandAtItsHeight)
{
    ReflectionFixture f;
    f.view.setRendering(AmbientReflectionView::Rendering::localized);
    f.view.setIntensity(1);
    f.view.setAmbient(fullTint());  // teal in the upper half, violet in the lower

    const QImage image = f.render();
    const QColor top = image.pixelColor(119, 10);
    const QColor bottom = image.pixelColor(119, 230);
    EXPECT_NEAR(top.alphaF(), 0.65, 0.03);
    EXPECT_NEAR(top.greenF(), teal.greenF(), 0.03);
    EXPECT_NEAR(bottom.blueF(), violet.blueF(), 0.03);
    EXPECT_NEAR(bottom.redF(), violet.redF(), 0.03);
    EXPECT_NEAR(image.pixelColor(0, 10).alphaF(), 0.65 * 0.12, 0.02);  // faded by the mask

    // Only band 5 coloured: it shows at its own height and nowhere far from it.
    AmbientTerminalColor one{violet, 1, bandsWithEnergyAt({{5, violet}})};
    f.view.setAmbient(one);
    const QImage single = f.render();
    EXPECT_GT(single.pixelColor(119, 110).alpha(), 100);  // band 5 spans rows 100...119
    EXPECT_EQ(single.pixelColor(119, 5).alpha(), 0);
    EXPECT_EQ(single.pixelColor(119, 235).alpha(), 0);
}
