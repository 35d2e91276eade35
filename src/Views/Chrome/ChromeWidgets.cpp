#include "Views/Chrome/ChromeWidgets.h"

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/GlassPanel.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

CapsuleBadge::CapsuleBadge(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::setFill(const QColor& fill)
{
    if (m_fill == fill && !m_fillRole)
        return;
    m_fill = fill;
    m_fillRole = nullptr;
    update();
}

void CapsuleBadge::setFill(ChromePalette::Role fill)
{
    if (m_fillRole == fill)
        return;
    m_fillRole = fill;
    update();
}

QColor CapsuleBadge::fill() const
{
    return m_fillRole ? (ChromePalette::current().*m_fillRole)() : m_fill;
}

QSize CapsuleBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 2};
}

void CapsuleBadge::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    const QRectF box = QRectF(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

SymbolButton::SymbolButton(ChromeSymbol::Name symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setSymbolColor(const QColor& color)
{
    m_color = color;
    m_colorRole = nullptr;
    update();
}

void SymbolButton::setSymbolColor(ChromePalette::Role color)
{
    m_colorRole = color;
    update();
}

void SymbolButton::setSymbolSize(qreal size)
{
    m_symbolSize = size;
    update();
}

void SymbolButton::setSide(int side)
{
    if (m_side == side)
        return;
    m_side = side;
    updateGeometry();
    update();
}

void SymbolButton::setCircleFill(const QColor& fill)
{
    m_circleFill = fill;
    m_circleFillRole = nullptr;
    update();
}

void SymbolButton::setCircleFill(ChromePalette::Role fill)
{
    m_circleFillRole = fill;
    update();
}

void SymbolButton::setRotation(qreal degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    update();
}

QSize SymbolButton::sizeHint() const
{
    return {m_side, m_side};
}

void SymbolButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const ChromePalette& chrome = ChromePalette::current();
    const QColor circleFill = m_circleFillRole ? (chrome.*m_circleFillRole)() : m_circleFill;
    const QColor color = m_colorRole ? (chrome.*m_colorRole)() : m_color;
    if (circleFill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? circleFill.darker(130) : circleFill);
        const qreal radius = std::min(box.width(), box.height()) / 2;
        painter.drawEllipse(box.center(), radius, radius);
    }
    painter.translate(box.center());
    painter.rotate(m_rotation);
    const QRectF symbolBox(-m_symbolSize / 2, -m_symbolSize / 2, m_symbolSize, m_symbolSize);
    ChromeSymbol::paint(painter, m_symbol, symbolBox, color.isValid() ? color : palette().color(QPalette::WindowText));
}

GlassButton::GlassButton(ChromeSymbol::Name symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GlassButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = std::max(metrics.height(), 16) + 16;
    return {metrics.horizontalAdvance(text()) + 16 + 8 + 28, height};
}

void GlassButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const ChromePalette& chrome = ChromePalette::current();
    const QRectF box = QRectF(rect());
    const QPainterPath shape = GlassPanel::roundedRect(box, std::min<qreal>(box.height() / 2, 12));
    const QColor ink = chrome.primaryText();
    const auto interaction = isDown() ? GlassPanel::Interaction::pressed
                                      : (m_hovered ? GlassPanel::Interaction::hovered : GlassPanel::Interaction::idle);
    GlassPanel::paint(painter, shape, *this, true, interaction);
    const int iconSide = 16;
    const qreal left = 14;
    ChromeSymbol::paint(painter, m_symbol, QRectF(left, (box.height() - iconSide) / 2, iconSide, iconSide), ink);
    painter.setPen(ink);
    painter.setFont(font());
    const QRectF textBox(left + iconSide + 8, 0, box.width() - left - iconSide - 8, box.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void GlassButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void GlassButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}
