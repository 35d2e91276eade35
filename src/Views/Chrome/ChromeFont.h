#pragma once

#include <QFont>

// The fonts of the window chrome, sized from the desktop's application font so that every view
// follows the user's font settings.
//
// Sizes are given as the designs give them, in points of a 13-point body text; on this desktop
// the application font stands for 13 points and the rest scale with it (with the usual 10-point
// font at 96 dpi a "point" is one pixel).
namespace ChromeFont {

enum class TextStyle {
    title3,   // 15: symbols next to banner text
    body,     // 13: the application font
    callout,  // 12: banner titles
    caption,  // 10: secondary lines under a title
};

// The system font at `points` design points.
QFont system(double points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// The font of a text style.
QFont style(TextStyle style, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// Design points of a text style.
double points(TextStyle style);

} // namespace ChromeFont
