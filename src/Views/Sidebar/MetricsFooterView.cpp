#include "Views/Sidebar/MetricsFooterView.h"

#include "Services/SystemMetricsSampler.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Sidebar/HistogramStrip.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString serversNote = QStringLiteral("Includes local servers it is connected to, such as Ollama.");

} // namespace

MetricsFooterView::MetricsFooterView(SystemMetricsSampler* sampler, QWidget* parent)
    : QWidget(parent)
    , m_sampler(sampler)
{
    setObjectName(QStringLiteral("sidebar-metrics-footer"));
    const ChromePalette& chrome = ChromePalette::current();

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("metrics-footer-header"));
    m_title = new ChromeLabel(font(), &ChromePalette::secondaryText, 1, m_header);
    m_title->setObjectName(QStringLiteral("metrics-footer-title"));
    m_title->setText(QStringLiteral("Activity"));
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_subject = new ChromeLabel(font(), &ChromePalette::tertiaryText, 1, m_header);
    m_subject->setObjectName(QStringLiteral("metrics-footer-session"));
    m_subject->setElideMode(Qt::ElideMiddle);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(m_title);
    header->addSpacing(4);
    header->addStretch(1);
    header->addWidget(m_subject, 0, Qt::AlignRight | Qt::AlignVCenter);

    m_cpu = makeRow(QStringLiteral("cpu"), QStringLiteral("CPU"), chrome.metricCPU(), false);
    m_ram = makeRow(QStringLiteral("ram"), QStringLiteral("RAM"), chrome.metricMemory(), true);
    m_energy = makeRow(QStringLiteral("energy"), QStringLiteral("Energy Impact"), chrome.metricEnergy(), true);
    m_energy.detail->setText(QStringLiteral("Estimate"));
    ChromePaletteWatcher::whenChanged(this, [this] {
        const ChromePalette& colours = ChromePalette::current();
        m_cpu.strip->setColor(colours.metricCPU());
        m_ram.strip->setColor(colours.metricMemory());
        m_energy.strip->setColor(colours.metricEnergy());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_header);
    layout->addWidget(m_cpu.container);
    layout->addWidget(m_ram.container);
    layout->addWidget(m_energy.container);

    if (m_sampler)
        connect(m_sampler, &SystemMetricsSampler::snapshotChanged, this, &MetricsFooterView::refresh);
    setFontSize(12);
    setSessionName(std::nullopt);
    refresh();
}

MetricsFooterView::~MetricsFooterView() = default;

MetricsFooterView::Row MetricsFooterView::makeRow(const QString& key, const QString& title, const QColor& color,
                                                  bool hasDetail)
{
    Row row;
    row.container = new QWidget(this);
    row.container->setObjectName(QStringLiteral("metrics-%1-row").arg(key));
    row.title = new ChromeLabel(font(), &ChromePalette::secondaryText, 1, row.container);
    row.title->setText(title);
    row.title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row.value = new QLabel(row.container);
    row.value->setObjectName(QStringLiteral("metrics-%1-value").arg(key));
    row.value->setTextFormat(Qt::PlainText);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ChromeTint::setColor(row.value, QPalette::WindowText, &ChromePalette::primaryText);
    auto* values = new QVBoxLayout;
    values->setContentsMargins(0, 0, 0, 0);
    values->setSpacing(1);
    values->addWidget(row.value, 0, Qt::AlignRight);
    if (hasDetail) {
        row.detail = new ChromeLabel(font(), &ChromePalette::secondaryText, 1, row.container);
        row.detail->setObjectName(QStringLiteral("metrics-%1-detail").arg(key));
        row.detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        values->addWidget(row.detail, 0, Qt::AlignRight);
    }
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(row.title, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addLayout(values);
    row.strip = new HistogramStrip(color, row.container);
    row.strip->setObjectName(QStringLiteral("metrics-%1-histogram").arg(key));
    auto* column = new QVBoxLayout(row.container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(line);
    column->addWidget(row.strip);
    return row;
}

void MetricsFooterView::setSessionName(const std::optional<QString>& name)
{
    m_sessionName = name;
    m_subject->setText(subject());
    refreshTexts();
}

QString MetricsFooterView::subject() const
{
    return m_sessionName.value_or(QStringLiteral("Quillora"));
}

QString MetricsFooterView::treeDescription() const
{
    if (!m_sessionName)
        return QStringLiteral("Quillora's own process tree");
    return QStringLiteral("the \"") + *m_sessionName + QStringLiteral("\" session's process tree");
}

void MetricsFooterView::refreshTexts()
{
    const QString tree = treeDescription();
    m_header->setToolTip(QStringLiteral("Measured across ") + tree + QStringLiteral("."));
    m_cpu.container->setToolTip(QStringLiteral("CPU use across ") + tree + QStringLiteral(". ") + serversNote);
    m_ram.container->setToolTip(QStringLiteral("Memory across ") + tree + QStringLiteral(", as the system counts it. ")
                                + serversNote);
    // Linux has no per-process power meter; the estimate is the weighted CPU and memory shares.
    m_energy.container->setToolTip(
        QStringLiteral("A relative energy estimate for ") + tree
        + QStringLiteral(", derived from CPU time \u2014 not a wattage reading. Useful for comparing one moment to "
                         "another, not as an absolute figure. Linux has no per-process power meter: the estimate "
                         "is 80% of the CPU share plus 20% of the memory share."));
    setAccessibleName(QStringLiteral("Activity for ") + tree);
}

void MetricsFooterView::refresh()
{
    const MetricsSnapshot snapshot = m_sampler ? m_sampler->snapshot() : MetricsSnapshot{};
    m_cpu.value->setText(formattedPercent(snapshot.cpuUsage));
    m_cpu.strip->setValues(snapshot.cpuSeries);
    m_ram.value->setText(formattedPercent(snapshot.ramUsage));
    m_ram.detail->setText(formattedMemory(snapshot.ramUsageBytes));
    m_ram.strip->setValues(snapshot.ramSeries);
    m_energy.value->setText(formattedPercent(snapshot.powerUsage));
    m_energy.strip->setValues(snapshot.powerSeries);
}

QString MetricsFooterView::formattedPercent(double value)
{
    if (std::isnan(value) || value < 0)
        value = 0;
    if (value > 1)
        value = 1;
    const double percent = value * 100;
    if (percent > 0 && percent < 0.1)
        return QStringLiteral("<0.1%");
    return QString::asprintf("%.1f%%", percent);
}

QString MetricsFooterView::formattedMemory(std::uint64_t bytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Kilobytes without decimals, megabytes with one, larger units with two.
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    if (unit == 0 && bytes > 0 && value < 1)
        value = 1;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

void MetricsFooterView::setFontSize(qreal size)
{
    QFont caption = font();
    caption.setPixelSize(std::max(10, qRound(size - 2)));
    QFont captionBold = caption;
    captionBold.setWeight(QFont::DemiBold);
    QFont caption2 = font();
    caption2.setPixelSize(std::max(9, qRound(size - 3)));
    // Monospaced digits keep the percentages from jittering as they change.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(caption2.pixelSize());
    m_title->setFont(captionBold);
    m_subject->setFont(caption2);
    for (Row* row : {&m_cpu, &m_ram, &m_energy}) {
        row->title->setFont(caption2);
        row->value->setFont(digits);
        if (row->detail)
            row->detail->setFont(caption2);
    }
    updateGeometry();
}

void MetricsFooterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, ChromePalette::current().subtleFill());
}
