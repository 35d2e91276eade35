#include "Views/Chrome/ChromePalette.h"

#include "Services/AccessibilityPreferences.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace {

// A signal colour in its four looks: light and dark, each ordinary and for Increase Contrast.
struct SignalColor {
    QRgb light;
    QRgb dark;
    QRgb lightContrast;
    QRgb darkContrast;

    QColor resolve(const ChromePalette::Scheme& scheme) const
    {
        if (scheme.isDark())
            return QColor::fromRgb(scheme.increaseContrast ? darkContrast : dark);
        return QColor::fromRgb(scheme.increaseContrast ? lightContrast : light);
    }
};

constexpr SignalColor green{qRgb(52, 199, 89), qRgb(48, 209, 88), qRgb(36, 138, 61), qRgb(48, 219, 91)};
constexpr SignalColor orange{qRgb(255, 149, 0), qRgb(255, 159, 10), qRgb(201, 52, 0), qRgb(255, 179, 64)};
constexpr SignalColor blue{qRgb(0, 122, 255), qRgb(10, 132, 255), qRgb(0, 64, 221), qRgb(64, 156, 255)};
constexpr SignalColor teal{qRgb(48, 176, 199), qRgb(64, 200, 224), qRgb(0, 130, 153), qRgb(93, 230, 255)};
constexpr SignalColor yellow{qRgb(255, 204, 0), qRgb(255, 214, 10), qRgb(178, 80, 0), qRgb(255, 212, 38)};

// Opacities of the text colour for the label levels: {light, dark, Increase Contrast}.
struct InkLevel {
    double light;
    double dark;
    double contrast;

    double resolve(const ChromePalette::Scheme& scheme) const
    {
        if (scheme.increaseContrast)
            return contrast;
        return scheme.isDark() ? dark : light;
    }
};

constexpr InkLevel label{0.85, 0.85, 1.0};
constexpr InkLevel secondaryLabel{0.5, 0.55, 0.75};
constexpr InkLevel tertiaryLabel{0.26, 0.25, 0.5};
constexpr InkLevel quaternaryLabel{0.1, 0.1, 0.3};
constexpr InkLevel separatorLine{0.1, 0.12, 0.4};
// The grey of a selection in an inactive list: the text colour mixed into the window colour.
constexpr InkLevel unemphasizedSelection{0.14, 0.2, 0.3};

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    const QColor a = base.toRgb();
    const QColor b = over.toRgb();
    const auto mix = [amount](float x, float y) { return float(x + (y - x) * amount); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), 1.0f);
}

double lightness(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
}

} // namespace

bool ChromePalette::Scheme::isDark() const
{
    return lightness(window) < lightness(ink);
}

ChromePalette::Scheme ChromePalette::Scheme::fromPalette(const QPalette& palette, bool increaseContrast)
{
    return Scheme{palette.color(QPalette::Active, QPalette::Window), palette.color(QPalette::Active, QPalette::WindowText),
                  palette.color(QPalette::Active, QPalette::Highlight), increaseContrast};
}

ChromePalette::ChromePalette(const Scheme& scheme)
    : m_scheme(scheme)
    , m_green(green.resolve(scheme))
    , m_orange(orange.resolve(scheme))
    , m_blue(blue.resolve(scheme))
    , m_teal(teal.resolve(scheme))
    , m_yellow(yellow.resolve(scheme))
{
    const QColor ink = scheme.ink.toRgb();
    const QColor accent = scheme.accent.toRgb();
    const QColor quaternary = withOpacity(ink, quaternaryLabel.resolve(scheme));

    m_primaryText = withOpacity(ink, label.resolve(scheme));
    m_secondaryText = withOpacity(ink, secondaryLabel.resolve(scheme));
    m_tertiaryText = withOpacity(ink, tertiaryLabel.resolve(scheme));
    m_separator = withOpacity(ink, separatorLine.resolve(scheme));
    m_selectionFill = mixed(scheme.window, ink, unemphasizedSelection.resolve(scheme));
    m_hoverFill = withOpacity(quaternary, 0.5);
    m_subtleFill = withOpacity(quaternary, 0.32);
    m_accent = accent;
    m_activeIndicator = m_green;
    m_idleIndicator = m_orange;
    m_warning = m_orange;
    m_remoteBadge = m_blue;
    m_symlink = m_teal;
    m_folder = m_yellow;
    m_fileText = m_secondaryText;
    m_metricCPU = m_orange;
    m_metricMemory = m_blue;
    m_metricEnergy = m_green;
    m_currentDirectoryFill = withOpacity(m_green, 0.14);
    m_currentDirectoryAncestorFill = withOpacity(m_green, 0.08);
    m_currentDirectoryIndicator = m_green;
    m_fileSelectionFill = withOpacity(accent, 0.55);
}

QPalette ChromePalette::darkApplicationPalette()
{
    QPalette palette;
    const QColor window(36, 36, 38);
    const QColor base(28, 28, 30);
    const QColor text(235, 235, 240);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(52, 52, 56));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    const QColor disabledText(120, 120, 125);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    // A disabled slider's filled groove and a disabled selection are grey, not the accent.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 84));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(44, 44, 47));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(33, 33, 35));
    return palette;
}

const ChromePalette& ChromePalette::current()
{
    static std::optional<ChromePalette> cached;
    static qint64 cachedPaletteKey = 0;
    const QPalette palette = QGuiApplication::palette();
    const bool increaseContrast = AccessibilityPreferences::shared().increaseContrast();
    if (!cached || cachedPaletteKey != palette.cacheKey() || cached->scheme().increaseContrast != increaseContrast) {
        cached.emplace(Scheme::fromPalette(palette, increaseContrast));
        cachedPaletteKey = palette.cacheKey();
    }
    return *cached;
}
