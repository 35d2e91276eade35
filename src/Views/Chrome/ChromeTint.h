#pragma once

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"

#include <QPalette>
#include <QPixmap>

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// Chrome colours given to widgets that keep them (a role of the widget's palette, a symbol
// rendered into an icon or a pixmap), applied again whenever the theme changes
// (ChromePaletteWatcher). A widget names the chrome colour, not its value:
//
//     ChromeTint::setColor(label, QPalette::WindowText, &ChromePalette::secondaryText);
//
// Setting the same palette role or the icon again replaces what was set before. What a widget
// reads from ChromePalette::current() while it paints needs none of this. Main thread only.
namespace ChromeTint {

// The widget's palette role `role` (all colour groups) in the chrome colour `colour`.
void setColor(QWidget* widget, QPalette::ColorRole role, ChromePalette::Role colour);

// The button's icon: `symbol` in `colour`, `side` logical pixels square.
void setIcon(QAbstractButton* button, ChromeSymbol::Name symbol, ChromePalette::Role colour, int side);

// The label's picture: `symbol` in `colour`, `side` logical pixels square.
void setPixmap(QLabel* label, ChromeSymbol::Name symbol, ChromePalette::Role colour, int side);

// The label's picture, as `draw` makes it from ChromePalette::current().
void setPixmap(QLabel* label, std::function<QPixmap()> draw);

} // namespace ChromeTint
