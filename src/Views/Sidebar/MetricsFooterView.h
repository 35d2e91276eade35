#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ChromeLabel;
class QLabel;
class SystemMetricsSampler;

// The sidebar's activity footer: CPU, memory and an energy estimate of the selected session's
// process tree, or of the application's own when no session is selected.
//
// This is the footer's outline: it names what it measures and shows the three readings, which
// stay "–" until the metrics sampler publishes samples.
class MetricsFooterView final : public QWidget {
    Q_OBJECT

public:
    explicit MetricsFooterView(SystemMetricsSampler* sampler, QWidget* parent = nullptr);
    ~MetricsFooterView() override;

    // The session whose tree is measured; absent: the application.
    void setSessionName(const std::optional<QString>& name);
    // "Quillora" or the session's name.
    QString subject() const;

    void setFontSize(qreal size);

private:
    QPointer<SystemMetricsSampler> m_sampler;
    std::optional<QString> m_sessionName;
    ChromeLabel* m_subject;
    QLabel* m_readings;
};
