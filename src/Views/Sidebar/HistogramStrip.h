#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <utility>

// A strip of bars, one per value of a series (oldest at the left, each normally 0 to 1),
// standing on a baseline, for the metrics footer. Bars are at least 2 px wide and 2 px apart;
// when the series has more values than fit, the newest ones are drawn, so the current value is
// always the bar at the right edge.
class HistogramStrip final : public QWidget {
    Q_OBJECT
    // A short description for the diagnostic window state: the bar count and the newest value.
    Q_PROPERTY(QString text READ text)

public:
    explicit HistogramStrip(const QColor& color, QWidget* parent = nullptr);

    void setValues(const QList<double>& values);
    QList<double> values() const { return m_values; }
    void setColor(const QColor& color);

    // The bar width at `width` for `count` values, and how many bars fit.
    static double barWidth(double width, qsizetype count);
    static qsizetype visibleCount(double width, qsizetype count);
    // The height and opacity of the bar of `value` in a strip `height` high.
    static std::pair<double, double> barShape(double value, double height);

    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What paintEvent() draws of `values` at the current size: each visible bar's height and
    // opacity.
    QList<std::pair<int, double>> drawnBars(const QList<double>& values) const;

    QList<double> m_values;
    QColor m_color;
};
