#include "Views/Sidebar/HistogramStrip.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double gap = 2.0;
constexpr double minimumBar = 2.0;
constexpr int stripHeight = 28;
} // namespace

HistogramStrip::HistogramStrip(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistogramStrip::setValues(const QList<double>& values)
{
    if (values == m_values)
        return;
    // A new sample that draws the same bars (a nearly idle program's tiny values, a change far
    // below a pixel) repaints nothing: the window is not composed again for it.
    const bool sameBars = values.size() == m_values.size() && drawnBars(values) == drawnBars(m_values);
    m_values = values;
    if (!sameBars)
        update();
}

QList<std::pair<int, double>> HistogramStrip::drawnBars(const QList<double>& values) const
{
    const qsizetype count = values.size();
    const qsizetype shown = visibleCount(width(), count);
    QList<std::pair<int, double>> bars;
    bars.reserve(shown);
    for (qsizetype i = count - shown; i < count; ++i) {
        const auto [barHeight, opacity] = barShape(values.at(i), height());
        // Heights in 1/64 px: finer than antialiasing shows.
        bars.append({static_cast<int>(std::lround(barHeight * 64)), opacity});
    }
    return bars;
}

void HistogramStrip::setColor(const QColor& color)
{
    m_color = color;
    update();
}

double HistogramStrip::barWidth(double width, qsizetype count)
{
    if (count <= 0)
        return 0;
    return std::max(minimumBar, (width - gap * static_cast<double>(count - 1)) / static_cast<double>(count));
}

qsizetype HistogramStrip::visibleCount(double width, qsizetype count)
{
    if (count <= 0 || width <= 0)
        return 0;
    const double bar = barWidth(width, count);
    // Bars that start inside the strip are drawn (the last one may be cut by the edge).
    const auto fitting = static_cast<qsizetype>(std::ceil(width / (bar + gap) - 1e-9));
    return std::clamp<qsizetype>(fitting, 1, count);
}

std::pair<double, double> HistogramStrip::barShape(double value, double height)
{
    if (std::isnan(value) || value >= 1)
        return {std::max(height, minimumBar), 1.0};
    if (value < 0)
        return {minimumBar, 0.55};
    return {std::max(value * height, minimumBar), value >= 0.02 ? 1.0 : 0.55};
}

QString HistogramStrip::text() const
{
    if (m_values.isEmpty())
        return QStringLiteral("no bars");
    return QStringLiteral("%1 bars, newest %2").arg(m_values.size()).arg(m_values.last(), 0, 'f', 3);
}

QSize HistogramStrip::sizeHint() const
{
    return {160, stripHeight};
}

QSize HistogramStrip::minimumSizeHint() const
{
    return {20, stripHeight};
}

void HistogramStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double width = bounds.width();
    const double height = bounds.height();
    QPainterPath clip;
    clip.addRoundedRect(bounds, 4, 4);
    painter.setClipPath(clip);
    QColor background = palette().color(QPalette::WindowText);
    background.setAlphaF(0.1f);
    painter.fillPath(clip, background);

    const qsizetype count = m_values.size();
    if (count > 0) {
        const double bar = barWidth(width, count);
        const qsizetype shown = visibleCount(width, count);
        for (qsizetype i = 0; i < shown; ++i) {
            const double value = m_values.at(count - shown + i);
            const auto [barHeight, opacity] = barShape(value, height);
            QColor fill = m_color;
            fill.setAlphaF(static_cast<float>(opacity));
            QPainterPath path;
            path.addRoundedRect(QRectF(static_cast<double>(i) * (bar + gap), height - barHeight, bar, barHeight), 1.5, 1.5);
            painter.fillPath(path, fill);
        }
    }
    QColor baseline = m_color;
    baseline.setAlphaF(0.35f);
    painter.fillRect(QRectF(0, height - 1, width, 1), baseline);
}
