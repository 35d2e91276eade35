#include "Views/Chrome/GlassPanel.h"

#include "Services/AccessibilityPreferences.h"
#include "Views/Chrome/ChromePalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {

// How much of the window colour the frosted fill keeps: enough for text on it to stay
// readable over any terminal content, little enough to let colour through.
double glassOpacity(bool interactive, GlassPanel::Interaction interaction)
{
    if (!interactive)
        return 0.78;
    switch (interaction) {
    case GlassPanel::Interaction::idle:
        return 0.78;
    case GlassPanel::Interaction::hovered:
        return 0.86;
    case GlassPanel::Interaction::pressed:
        return 0.92;
    }
    return 0.78;
}

} // namespace

GlassPanel::Look GlassPanel::look(bool interactive, Interaction interaction, bool reduceTransparency,
                                  const QPalette& palette, const ChromePalette& chrome)
{
    QColor window = palette.color(QPalette::Active, QPalette::Window).toRgb();
    if (reduceTransparency) {
        window.setAlpha(255);
        QPen outline(chrome.separator(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        outline.setMiterLimit(10);
        return Look{QBrush(window), outline, true};
    }
    window.setAlphaF(float(glassOpacity(interactive, interaction)));
    // A faint rim keeps the frosted edge visible on a background of the same colour.
    QPen rim(chrome.hoverFill(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    rim.setMiterLimit(10);
    return Look{QBrush(window), rim, false};
}

void GlassPanel::paint(QPainter& painter, const QPainterPath& shape, const Look& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shape, look.fill);
    if (look.outline.style() != Qt::NoPen)
        painter.strokePath(shape, look.outline);
    painter.restore();
}

void GlassPanel::paint(QPainter& painter, const QPainterPath& shape, const QWidget& widget, bool interactive,
                       Interaction interaction, const AccessibilityPreferences* accessibility)
{
    const AccessibilityPreferences& preferences = accessibility ? *accessibility : AccessibilityPreferences::shared();
    paint(painter, shape, look(interactive, interaction, preferences.reduceTransparency(), widget.palette(), ChromePalette::current()));
}

QPainterPath GlassPanel::roundedRect(const QRectF& rect, qreal radius)
{
    const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    const qreal limit = std::min(inset.width(), inset.height()) / 2;
    const qreal r = std::clamp(radius, qreal(0), std::max(limit, qreal(0)));
    path.addRoundedRect(inset, r, r);
    return path;
}

QPainterPath GlassPanel::capsule(const QRectF& rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}
