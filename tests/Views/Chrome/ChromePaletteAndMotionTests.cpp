#include "Services/AccessibilityPreferences.h"
#include "Services/ManualAccessibilitySource.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTransition.h"
#include "Views/Chrome/GlassPanel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

const QColor lightWindow(246, 246, 246);
const QColor darkWindow(30, 30, 30);
const QColor accentBlue(61, 174, 233);

ChromePalette::Scheme lightScheme(bool contrast = false)
{
    return {lightWindow, QColor(Qt::black), accentBlue, contrast};
}

ChromePalette::Scheme darkScheme(bool contrast = false)
{
    return {darkWindow, QColor(Qt::white), accentBlue, contrast};
}

QColor ink(Qt::GlobalColor color, double opacity)
{
    QColor c(color);
    c.setAlphaF(float(opacity));
    return c;
}

// Installs shared accessibility preferences for one test.
struct SharedAccessibility {
    explicit SharedAccessibility(AccessibilityOptions options)
        : source(new ManualAccessibilitySource(options))
        , preferences(std::unique_ptr<AccessibilitySource>(source))
    {
        AccessibilityPreferences::setShared(&preferences);
    }
    ~SharedAccessibility() { AccessibilityPreferences::setShared(nullptr); }

    ManualAccessibilitySource* source;
    AccessibilityPreferences preferences;
};

} // namespace

TEST(ChromePalette, ResolvesLightDarkAndIncreasedContrast)
{
    struct Case {
        const char* name;
        ChromePalette::Scheme scheme;
        QColor primary, secondary, separator, green, orange;
    };
    const std::vector<Case> cases{
        {"light", lightScheme(), ink(Qt::black, 0.85), ink(Qt::black, 0.5), ink(Qt::black, 0.1), QColor(52, 199, 89), QColor(255, 149, 0)},
        {"dark", darkScheme(), ink(Qt::white, 0.85), ink(Qt::white, 0.55), ink(Qt::white, 0.12), QColor(48, 209, 88), QColor(255, 159, 10)},
        {"light, increased contrast", lightScheme(true), ink(Qt::black, 1), ink(Qt::black, 0.75), ink(Qt::black, 0.4), QColor(36, 138, 61), QColor(201, 52, 0)},
        {"dark, increased contrast", darkScheme(true), ink(Qt::white, 1), ink(Qt::white, 0.75), ink(Qt::white, 0.4), QColor(48, 219, 91), QColor(255, 179, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChromePalette palette(c.scheme);
        EXPECT_EQ(palette.primaryText(), c.primary);
        EXPECT_EQ(palette.secondaryText(), c.secondary);
        EXPECT_EQ(palette.fileText(), c.secondary);
        EXPECT_EQ(palette.separator(), c.separator);
        EXPECT_EQ(palette.activeIndicator(), c.green);
        EXPECT_EQ(palette.metricEnergy(), c.green);
        EXPECT_EQ(palette.currentDirectoryIndicator(), c.green);
        EXPECT_EQ(palette.idleIndicator(), c.orange);
        EXPECT_EQ(palette.warning(), c.orange);
        EXPECT_EQ(palette.metricCPU(), c.orange);
        EXPECT_EQ(palette.accent(), accentBlue);

        // Opacity variants are their base colour at the listed opacity.
        const auto opacityOf = [](const QColor& variant, const QColor& base) { return variant.alphaF() / base.alphaF(); };
        EXPECT_EQ(palette.currentDirectoryFill().rgb(), c.green.rgb());
        EXPECT_NEAR(opacityOf(palette.currentDirectoryFill(), c.green), 0.14, 0.005);
        EXPECT_NEAR(opacityOf(palette.currentDirectoryAncestorFill(), c.green), 0.08, 0.005);
        EXPECT_EQ(palette.fileSelectionFill().rgb(), accentBlue.rgb());
        EXPECT_NEAR(opacityOf(palette.fileSelectionFill(), accentBlue), 0.55, 0.005);
        EXPECT_NEAR(opacityOf(palette.subtleFill(), palette.hoverFill()), 0.32 / 0.5, 0.05);
        EXPECT_EQ(palette.selectionFill().alpha(), 255);
    }
    // Contrast raises every text level.
    EXPECT_GT(ChromePalette(lightScheme(true)).tertiaryText().alphaF(), ChromePalette(lightScheme()).tertiaryText().alphaF());
    EXPECT_GT(ChromePalette(darkScheme(true)).hoverFill().alphaF(), ChromePalette(darkScheme()).hoverFill().alphaF());
}

TEST(ChromePalette, TheCurrentPaletteFollowsTheApplicationPaletteAndContrast)
{
    SharedAccessibility accessibility({});
    const QPalette original = QGuiApplication::palette();

    QPalette dark = original;
    dark.setColor(QPalette::Window, darkWindow);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(200, 60, 120));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(ChromePalette::current().scheme().isDark());
    EXPECT_EQ(ChromePalette::current().primaryText(), ink(Qt::white, 0.85));
    EXPECT_EQ(ChromePalette::current().accent(), QColor(200, 60, 120));

    accessibility.source->setOptions({false, true, false});
    EXPECT_EQ(ChromePalette::current().primaryText(), ink(Qt::white, 1));

    QPalette light = original;
    light.setColor(QPalette::Window, lightWindow);
    light.setColor(QPalette::WindowText, Qt::black);
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(ChromePalette::current().scheme().isDark());
    EXPECT_EQ(ChromePalette::current().primaryText(), ink(Qt::black, 1));

    QGuiApplication::setPalette(original);
}

TEST(ChromeMotion, NamedAnimations)
{
    struct Case {
        const char* name;
        const ChromeAnimation& animation;
        ChromeAnimation::Curve curve;
        int milliseconds;
    };
    // Springs run until they settle within 0.1 %: about 1.41 responses at damping 0.85.
    const std::vector<Case> cases{
        {"quick", ChromeMotion::quick(), ChromeAnimation::Curve::spring, 254},
        {"standard", ChromeMotion::standard(), ChromeAnimation::Curve::spring, 396},
        {"gentle", ChromeMotion::gentle(), ChromeAnimation::Curve::easeOut, 400},
        {"hover", ChromeMotion::hover(), ChromeAnimation::Curve::easeOut, 120},
        {"reduced", ChromeMotion::reduced(), ChromeAnimation::Curve::easeInOut, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.animation.curve, c.curve);
        EXPECT_NEAR(c.animation.durationMilliseconds(), c.milliseconds, 1);
        const QEasingCurve easing = c.animation.easingCurve();
        EXPECT_NEAR(easing.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(easing.valueForProgress(1), 1, 1e-9);
    }
    EXPECT_EQ(ChromeMotion::quick().response, 0.18);
    EXPECT_EQ(ChromeMotion::standard().response, 0.28);
    EXPECT_EQ(ChromeMotion::standard().dampingFraction, 0.85);
}

TEST(ChromeMotion, TheSpringCurveFollowsADampedSpring)
{
    const ChromeAnimation spring = ChromeMotion::standard();
    const QEasingCurve easing = spring.easingCurve();
    const double omega = 2 * std::numbers::pi / spring.response;
    const double zeta = spring.dampingFraction;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    double peak = 0;
    for (int i = 1; i < 100; ++i) {
        const double p = i / 100.0;
        const double t = p * spring.duration;
        const double expected =
            1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
        EXPECT_NEAR(easing.valueForProgress(p), expected, 2e-3) << "at " << p;
        peak = std::max(peak, easing.valueForProgress(p));
    }
    EXPECT_GT(peak, 1.0);    // a slight overshoot, as a spring has
    EXPECT_LT(peak, 1.02);
}

TEST(ChromeMotion, ReduceMotionSwapsAnyAnimationForTheReducedOne)
{
    EXPECT_EQ(ChromeMotion::effective(ChromeMotion::standard(), true), ChromeMotion::reduced());
    EXPECT_EQ(ChromeMotion::effective(ChromeMotion::gentle(), true), ChromeMotion::reduced());
    EXPECT_EQ(ChromeMotion::effective(ChromeMotion::standard(), false), ChromeMotion::standard());

    AccessibilityPreferences preferences(std::make_unique<ManualAccessibilitySource>(AccessibilityOptions{false, false, true}));
    ChromeTransition transition(ChromeMotion::standard(), nullptr, &preferences);
    EXPECT_EQ(transition.effectiveAnimation(), ChromeMotion::reduced());
    EXPECT_EQ(transition.animation(), ChromeMotion::standard());

    QVariantAnimation animation;
    ChromeMotion::configure(animation, ChromeMotion::standard(), true);
    EXPECT_EQ(animation.duration(), 120);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::InOutCubic);
    ChromeMotion::configure(animation, ChromeMotion::hover(), false);
    EXPECT_EQ(animation.duration(), 120);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::OutCubic);
}

TEST(ChromeTransition, StartsFromZeroAndFinishesAtOne)
{
    AccessibilityPreferences preferences(std::make_unique<ManualAccessibilitySource>());
    ChromeTransition transition(ChromeMotion::gentle(), nullptr, &preferences);
    EXPECT_EQ(transition.progress(), 1);
    transition.start();
    EXPECT_TRUE(transition.isRunning());
    EXPECT_EQ(transition.progress(), 0);
    transition.finish();
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.progress(), 1);
}

TEST(GlassPanel, ReduceTransparencyGivesAnOpaquePanelWithASeparatorOutline)
{
    const ChromePalette chrome(lightScheme());
    QPalette palette;
    palette.setColor(QPalette::Window, lightWindow);

    for (const bool interactive : {false, true}) {
        const GlassPanel::Look opaque = GlassPanel::look(interactive, GlassPanel::Interaction::hovered, true, palette, chrome);
        EXPECT_TRUE(opaque.isOpaque);
        EXPECT_EQ(opaque.fill.color(), lightWindow);
        EXPECT_EQ(opaque.outline.color(), chrome.separator());
        EXPECT_EQ(opaque.outline.widthF(), 1.0);
        EXPECT_EQ(opaque.outline.capStyle(), Qt::FlatCap);
        EXPECT_EQ(opaque.outline.joinStyle(), Qt::MiterJoin);
        EXPECT_EQ(opaque.outline.miterLimit(), 10);
    }

    const auto glass = [&](bool interactive, GlassPanel::Interaction interaction) {
        return GlassPanel::look(interactive, interaction, false, palette, chrome);
    };
    EXPECT_FALSE(glass(false, GlassPanel::Interaction::idle).isOpaque);
    EXPECT_LT(glass(false, GlassPanel::Interaction::idle).fill.color().alpha(), 255);
    EXPECT_GT(glass(true, GlassPanel::Interaction::hovered).fill.color().alpha(), glass(true, GlassPanel::Interaction::idle).fill.color().alpha());
    EXPECT_EQ(glass(false, GlassPanel::Interaction::hovered).fill.color(), glass(false, GlassPanel::Interaction::idle).fill.color());

    // Painted: the middle of an opaque panel is the window colour itself.
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GlassPanel::paint(painter, GlassPanel::capsule(QRectF(0, 0, 40, 20)), GlassPanel::look(true, {}, true, palette, chrome));
    }
    EXPECT_EQ(image.pixelColor(20, 10), lightWindow);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // outside the capsule
}

// In the Dark theme a disabled control must look disabled: a disabled slider is drawn with the
// highlight and button colours of the disabled group, which must not be the active ones.
TEST(ChromePalette, TheDarkThemeDrawsDisabledControlsInOtherColours)
{
    const QPalette dark = ChromePalette::darkApplicationPalette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::Button, QPalette::ButtonText, QPalette::WindowText,
                                           QPalette::Text, QPalette::Base}) {
        EXPECT_NE(dark.color(QPalette::Disabled, role), dark.color(QPalette::Active, role)) << role;
    }
    EXPECT_TRUE(ChromePalette::Scheme::fromPalette(dark, false).isDark());
}
