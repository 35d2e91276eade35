#include "Views/Sidebar/MetricsFooterView.h"

#include "Services/SystemMetricsSampler.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeLabel.h"

#include <QLabel>
#include <QVBoxLayout>

MetricsFooterView::MetricsFooterView(SystemMetricsSampler* sampler, QWidget* parent)
    : QWidget(parent)
    , m_sampler(sampler)
{
    setObjectName(QStringLiteral("sidebar-metrics-footer"));
    m_subject = new ChromeLabel(font(), &ChromePalette::secondaryText, 1, this);
    m_readings = new QLabel(this);
    m_readings->setTextFormat(Qt::PlainText);
    m_readings->setText(QStringLiteral("CPU \u2013   Memory \u2013   Energy \u2013"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_subject);
    layout->addWidget(m_readings);
    const ChromePalette& chrome = ChromePalette::current();
    QPalette palette = m_readings->palette();
    palette.setColor(QPalette::WindowText, chrome.tertiaryText());
    m_readings->setPalette(palette);
    setFontSize(12);
    setSessionName(std::nullopt);
}

MetricsFooterView::~MetricsFooterView() = default;

void MetricsFooterView::setSessionName(const std::optional<QString>& name)
{
    m_sessionName = name;
    m_subject->setText(QStringLiteral("Activity \u2014 ") + subject());
}

QString MetricsFooterView::subject() const
{
    return m_sessionName.value_or(QStringLiteral("Quillora"));
}

void MetricsFooterView::setFontSize(qreal size)
{
    QFont font = this->font();
    font.setPixelSize(std::max(10, qRound(size - 2)));
    m_subject->setFont(font);
    m_readings->setFont(font);
    m_subject->updateGeometry();
}
