#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class ChromeLabel;
class HistogramStrip;
class QLabel;
class SystemMetricsSampler;

// The sidebar's activity footer: CPU, memory and an energy estimate of the selected session's
// process tree (or of the application's own when no session is selected), each as a percentage
// over a histogram of its recent values. It redraws whenever the sampler publishes.
class MetricsFooterView final : public QWidget {
    Q_OBJECT

public:
    explicit MetricsFooterView(SystemMetricsSampler* sampler, QWidget* parent = nullptr);
    ~MetricsFooterView() override;

    // The session whose tree is measured; absent: the application.
    void setSessionName(const std::optional<QString>& name);
    // "Quillora" or the session's name.
    QString subject() const;
    // "the "NAME" session's process tree" or "Quillora's own process tree".
    QString treeDescription() const;

    void setFontSize(qreal size);

    // "12.3%": one decimal; "<0.1%" for a share above 0 below 0.001; above 1 reads 100.0%,
    // below 0 or not a number 0.0%.
    static QString formattedPercent(double value);
    // A memory size in KB, MB, GB or TB (1,024-based, as memory is counted).
    static QString formattedMemory(std::uint64_t bytes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        ChromeLabel* title = nullptr;
        QLabel* value = nullptr;
        ChromeLabel* detail = nullptr;
        HistogramStrip* strip = nullptr;
        QWidget* container = nullptr;
    };

    Row makeRow(const QString& key, const QString& title, const QColor& color, bool hasDetail);
    void refresh();
    void refreshTexts();

    QPointer<SystemMetricsSampler> m_sampler;
    std::optional<QString> m_sessionName;
    QWidget* m_header;
    ChromeLabel* m_title;
    ChromeLabel* m_subject;
    Row m_cpu;
    Row m_ram;
    Row m_energy;
};
