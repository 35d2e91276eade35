#include "Views/Chrome/CapsuleButton.h"

#include "Views/Chrome/ChromePalette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CapsuleButton::CapsuleButton(const QString& text, qreal pixelSize, QMargins padding, QWidget* parent)
    : QAbstractButton(parent)
    , m_padding(padding)
{
    setText(text);
    QFont semibold = font();
    semibold.setPixelSize(std::max(1, qRound(pixelSize)));
    semibold.setWeight(QFont::DemiBold);
    setFont(semibold);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CapsuleButton::~CapsuleButton() = default;

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + m_padding.left() + m_padding.right(),
            metrics.height() + m_padding.top() + m_padding.bottom()};
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChromePalette& chrome = ChromePalette::current();
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, isDown() ? chrome.hoverFill() : chrome.subtleFill());
    painter.setPen(chrome.secondaryText());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
