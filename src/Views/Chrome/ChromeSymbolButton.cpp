#include "Views/Chrome/ChromeSymbolButton.h"

#include "Views/Chrome/ChromePalette.h"

#include <QPainter>

ChromeSymbolButton::ChromeSymbolButton(ChromeSymbol::Name name, int side, QWidget* parent)
    : QAbstractButton(parent)
    , m_name(name)
    , m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

ChromeSymbolButton::~ChromeSymbolButton() = default;

void ChromeSymbolButton::paintEvent(QPaintEvent*)
{
    const ChromePalette& chrome = ChromePalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? chrome.selectionFill() : chrome.hoverFill());
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const double inset = m_side * 0.2;
    ChromeSymbol::paint(painter, m_name, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                        isEnabled() ? chrome.secondaryText() : chrome.tertiaryText());
    if (hasFocus()) {
        painter.setPen(QPen(chrome.accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}
