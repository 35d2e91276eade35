#include "Views/Chrome/ChromeFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace ChromeFont {

QFont system(double points, QFont::Weight weight, bool monospaced)
{
    const QFont base = QApplication::font();
    // Pixels of one design point: the application font is the 13-point body text.
    const double scale = QFontInfo(base).pixelSize() / 13.0;
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    font.setPixelSize(std::max(9, static_cast<int>(std::lround(points * scale))));
    font.setWeight(weight);
    return font;
}

double points(TextStyle style)
{
    switch (style) {
    case TextStyle::title3:
        return 15;
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
        return 10;
    }
    return 13;
}

QFont style(TextStyle style, QFont::Weight weight, bool monospaced)
{
    return system(points(style), weight, monospaced);
}

} // namespace ChromeFont
