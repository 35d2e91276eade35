#include "Views/Chrome/ChromeLabel.h"

#include "Views/Chrome/ChromePalette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

bool shownEscaped(char32_t c)
{
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
        return true;
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

ChromeLabel::ChromeLabel(QWidget* parent)
    : ChromeLabel(QFont(), &ChromePalette::primaryText, 1, parent)
{
}

ChromeLabel::ChromeLabel(const QFont& font, ColorRole color, int maximumLines, QWidget* parent)
    : QWidget(parent)
    , m_maximumLines(std::max(1, maximumLines))
    , m_color(color)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChromeLabel::~ChromeLabel() = default;

QString ChromeLabel::displayedText(const QString& text, LineFeeds lineFeeds)
{
    QString shown;
    shown.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n' && lineFeeds == LineFeeds::kept)
            shown += QLatin1Char('\n');
        else if (c == U'\t' && lineFeeds == LineFeeds::kept)
            shown += QLatin1Char(' ');
        else if (shownEscaped(c))
            shown += QStringLiteral("\\u{%1}").arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

void ChromeLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_displayed = displayedText(text);
    setAccessibleName(m_displayed);
    textLayoutChanged();
}

void ChromeLabel::setMaximumLines(int lines)
{
    lines = std::max(1, lines);
    if (m_maximumLines == lines)
        return;
    m_maximumLines = lines;
    textLayoutChanged();
}

void ChromeLabel::setElideMode(Qt::TextElideMode mode)
{
    if (m_elideMode == mode)
        return;
    m_elideMode = mode;
    textLayoutChanged();
}

void ChromeLabel::setColorRole(ColorRole color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QColor ChromeLabel::color() const
{
    return (ChromePalette::current().*m_color)();
}

void ChromeLabel::textLayoutChanged()
{
    m_linesByWidth.clear();
    updateGeometry();
    update();
}

QStringList ChromeLabel::linesForWidth(int width) const
{
    width = std::max(width, 1);
    if (const auto cached = m_linesByWidth.constFind(width); cached != m_linesByWidth.constEnd())
        return *cached;

    const QFontMetrics metrics(font());
    QStringList lines;
    if (m_maximumLines == 1 || m_displayed.isEmpty()) {
        lines.append(metrics.elidedText(m_displayed, m_elideMode, width));
    } else {
        QTextLayout layout(m_displayed, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qsizetype lastStart = 0;
        for (int i = 0; i < m_maximumLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            lastStart = line.textStart();
            lines.append(m_displayed.mid(line.textStart(), line.textLength()).trimmed());
        }
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        if (more && !lines.isEmpty())
            lines.last() = metrics.elidedText(m_displayed.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    m_linesByWidth.insert(width, lines);
    return lines;
}

QSize ChromeLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(m_displayed) + 1, 480);
    return {width, heightForWidth(width)};
}

QSize ChromeLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(m_displayed) + 1, metrics.horizontalAdvance(QLatin1Char('M')) * 4);
    return {width, metrics.height()};
}

int ChromeLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const auto count = static_cast<int>(linesForWidth(width).size());
    return std::max(1, count) * metrics.lineSpacing() - metrics.leading();
}

void ChromeLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color());
    const QFontMetrics metrics(font());
    const QStringList lines = linesForWidth(width());
    // Centred vertically when the layout gives it more height than its lines need.
    const int textHeight = static_cast<int>(lines.size()) * metrics.lineSpacing() - metrics.leading();
    int y = std::max(0, (height() - textHeight) / 2) + metrics.ascent();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (const QString& line : lines) {
        const int x = rightToLeft ? width() - metrics.horizontalAdvance(line) : 0;
        painter.drawText(x, y, line);
        y += metrics.lineSpacing();
    }
}

void ChromeLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        textLayoutChanged();
    QWidget::changeEvent(event);
}
