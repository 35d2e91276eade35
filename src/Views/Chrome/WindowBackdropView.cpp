#include "Views/Chrome/WindowBackdropView.h"

#include <QPaintEvent>
#include <QPainter>

WindowBackdropView::WindowBackdropView(bool canBeTranslucent, QWidget* parent)
    : QWidget(parent)
    , m_canBeTranslucent(canBeTranslucent)
{
    setObjectName(QStringLiteral("window-backdrop"));
    setAutoFillBackground(false);
}

WindowBackdropView::~WindowBackdropView() = default;

void WindowBackdropView::setMaterial(WindowMaterial material)
{
    if (m_material == material)
        return;
    m_material = material;
    update();
}

void WindowBackdropView::setBackdropEnabled(bool enabled)
{
    if (m_backdropEnabled == enabled)
        return;
    m_backdropEnabled = enabled;
    update();
}

QColor WindowBackdropView::fillColor(WindowMaterial material, bool translucent, const QColor& window)
{
    QColor color = window;
    if (!translucent) {
        color.setAlpha(255);
        return color;
    }
    switch (material) {
    case WindowMaterial::underWindow: color.setAlphaF(0.80f); break;
    case WindowMaterial::sidebar: color.setAlphaF(0.86f); break;
    case WindowMaterial::headerView: color.setAlphaF(0.92f); break;
    case WindowMaterial::hudWindow:
        // The heads-up material is a dark glass whatever the appearance.
        color = QColor(28, 28, 30);
        color.setAlphaF(0.78f);
        break;
    }
    return color;
}

void WindowBackdropView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), fillColor(m_material, isTranslucent(), palette().color(QPalette::Window)));
}
