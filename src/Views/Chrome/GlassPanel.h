#pragma once

#include <QBrush>
#include <QPen>

class AccessibilityPreferences;
class ChromePalette;
class QPainter;
class QPainterPath;
class QPalette;
class QRectF;
class QWidget;

// The panel that floating chrome (banners, find bar, suggestion lists) sits on: a frosted,
// translucent fill of the window colour in the panel's shape, lighter under the pointer when
// the panel is interactive; under Reduce Transparency an opaque fill of the window colour
// with a 1-point outline in ChromePalette::separator(), interactive or not.
//
// A widget paints it first in its paintEvent:
//
//     QPainter painter(this);
//     GlassPanel::paint(painter, GlassPanel::roundedRect(rect(), 14), *this, true, m_hovered);
//
// The outline is centred on the shape's edge, so a shape that fills the widget should be
// inset by half a point to show it whole (roundedRect() and capsule() do this).
class GlassPanel {
public:
    enum class Interaction { idle, hovered, pressed };

    struct Look {
        QBrush fill;
        QPen outline;  // Qt::NoPen for none
        bool isOpaque = false;
    };

    // The look of a panel for the given palette, accommodations and pointer state.
    static Look look(bool interactive, Interaction interaction, bool reduceTransparency, const QPalette& palette,
                     const ChromePalette& chrome);

    // Paints `look` in `shape`, antialiased.
    static void paint(QPainter& painter, const QPainterPath& shape, const Look& look);

    // Paints the panel of `widget` (its palette, ChromePalette::current() and the Reduce
    // Transparency flag of `accessibility`, the shared preferences when null) in `shape`.
    static void paint(QPainter& painter, const QPainterPath& shape, const QWidget& widget, bool interactive,
                      Interaction interaction = Interaction::idle, const AccessibilityPreferences* accessibility = nullptr);

    // A rounded rectangle of corner radius `radius` inside `rect`, inset by half a point.
    static QPainterPath roundedRect(const QRectF& rect, qreal radius);
    // A capsule (fully rounded ends) inside `rect`, inset by half a point.
    static QPainterPath capsule(const QRectF& rect);
};
