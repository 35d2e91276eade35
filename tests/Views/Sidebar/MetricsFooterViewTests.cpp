/*
 * Checks the activity footer of the sidebar and the bar strip inside it, from plain numbers up to
 * painted pixels. The first tests call the static formatters with edge values, then read the
 * footer's labels and tool tips through the object names of its children. One test sends fixed
 * process figures through a real sampler into the footer. The strip tests cover the shape of one
 * bar, how many bars fit a width, where they are painted, and which changes of the values cause a
 * repaint.
 */
#include "Views/Sidebar/MetricsFooterView.h"

#include "Platform/ManualClock.h"
#include "Services/SystemMetricsSampler.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Sidebar/HistogramStrip.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

TEST(MetricsFooter, FormatsPercentages)
{
    // The values are fractions of 1. 0.0004 is 0.04%, which one decimal would show as 0.0%, so a
    // small but nonzero load gets its own text. 1.7 and -0.2 are held to the ends of the range,
    // and NaN reads as zero.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.0004, "<0.1%"}, {0, "0.0%"}, {0.001, "0.1%"},    {0.1234, "12.3%"},
                 {0.5, "50.0%"},    {1, "100.0%"}, {1.7, "100.0%"}, {-0.2, "0.0%"},
                 {std::numeric_limits<double>::quiet_NaN(), "0.0%"}};
    for (const auto& c : cases)
        EXPECT_EQ(MetricsFooterView::formattedPercent(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(MetricsFooter, FormatsMemoryInKilobytesToTerabytes)
{
    EXPECT_EQ(MetricsFooterView::formattedMemory(0), QStringLiteral("0 KB"));
    // 100 bytes are about a tenth of a kilobyte, yet they show as 1 KB, since 0 KB would read as
    // no use at all.
    EXPECT_EQ(MetricsFooterView::formattedMemory(100), QStringLiteral("1 KB"));
    EXPECT_EQ(MetricsFooterView::formattedMemory(512 * 1024), QStringLiteral("512 KB"));
    // 1536 MB are 1.5 GB: units step by 1024, and gigabytes carry two decimals where megabytes
    // carry one and kilobytes none.
    EXPECT_EQ(MetricsFooterView::formattedMemory(std::uint64_t(1536) * 1024 * 1024), QStringLiteral("1.50 GB"));
    EXPECT_EQ(MetricsFooterView::formattedMemory(std::uint64_t(20) * 1024 * 1024 + 300 * 1024), QStringLiteral("20.3 MB"));
    // 3 shifted by 50 is 3072 TB. There is no larger unit, so the number may pass 1024 here. The
    // shift needs the 64-bit type, as int is too narrow for it.
    EXPECT_EQ(MetricsFooterView::formattedMemory(std::uint64_t(3) << 50), QStringLiteral("3072.00 TB"));
}

TEST(MetricsFooter, NamesTheMeasuredTree)
{
    // A null sampler is accepted: the texts checked here depend on the session name alone, and
    // before one is set they speak of the application itself.
    MetricsFooterView footer(nullptr);
    EXPECT_EQ(footer.findChild<ChromeLabel*>(QStringLiteral("metrics-footer-session"))->text(), QStringLiteral("Quillora"));
    EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("metrics-footer-header"))->toolTip(),
              QStringLiteral("Measured across Quillora's own process tree."));
    footer.setSessionName(QStringLiteral("build"));
    EXPECT_EQ(footer.findChild<ChromeLabel*>(QStringLiteral("metrics-footer-session"))->text(), QStringLiteral("build"));
    EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("metrics-cpu-row"))->toolTip(),
              QStringLiteral("CPU use across the \"build\" session's process tree. Includes local servers it is "
                             "connected to, such as Ollama."));
    EXPECT_TRUE(footer.findChild<QWidget*>(QStringLiteral("metrics-energy-row"))->toolTip().contains(
        QStringLiteral("Linux has no per-process power meter")));
    EXPECT_EQ(footer.accessibleName(), QStringLiteral("Activity for the \"build\" session's process tree"));
    EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("metrics-cpu-detail")), nullptr) << "the CPU row has no second line";
}

TEST(MetricsFooter, ShowsWhatTheSamplerPublishes)
{
    // The sampler keeps a pointer to the clock through the seams, so the clock is declared first
    // and destroyed last.
    ManualClock clock;
    SystemMetricsSampler::Seams seams;
    seams.clock = &clock;
    seams.uptimeProvider = [] { return 1.0; };
    // With no children, group members or local servers, the totals are those of a single process.
    seams.childPIDProvider = [](pid_t) { return QList<pid_t>{}; };
    seams.sameGroupProvider = [](pid_t) { return QList<pid_t>{}; };
    seams.localServerProvider = [](pid_t) { return QList<pid_t>{}; };
    // Any pid reports 256 MB. Against the 1 GB of physical memory set next, that is 256 / 1024 =
    // 0.25, the share expected below.
    seams.snapshotProvider = [](pid_t pid) { return std::optional<ProcessSnapshot>(ProcessSnapshot{pid, 0, 256 * 1024 * 1024}); };
    seams.physicalMemoryBytes = std::uint64_t(1) << 30;
    SystemMetricsSampler sampler(seams);
    MetricsFooterView footer(&sampler);
    EXPECT_EQ(footer.findChild<QLabel*>(QStringLiteral("metrics-ram-value"))->text(), QStringLiteral("0.0%"));
    // No event loop runs and the clock does not move before the next checks, so the first sample
    // has to reach the footer within this call.
    sampler.start(1);
    EXPECT_EQ(footer.findChild<QLabel*>(QStringLiteral("metrics-ram-value"))->text(), QStringLiteral("25.0%"));
    EXPECT_EQ(footer.findChild<ChromeLabel*>(QStringLiteral("metrics-ram-detail"))->text(), QStringLiteral("256.0 MB"));
    EXPECT_EQ(footer.findChild<ChromeLabel*>(QStringLiteral("metrics-energy-detail"))->text(), QStringLiteral("Estimate"));
    EXPECT_EQ(footer.findChild<HistogramStrip*>(QStringLiteral("metrics-ram-histogram"))->values(), QList<double>{0.25});
}

TEST(HistogramStrip, BarsShapes)
{
    // For a strip 28 high, 0.5 gives 14. 0.02 would give 0.56, so it is raised to the minimum of 2
    // at full opacity, while 0.01 and less get the same 2 in a fainter tone. NaN gives a full bar
    // here, although the percent text treats it as zero.
    const struct {
        double value, height, opacity;
    } cases[] = {{1, 28, 1}, {1.5, 28, 1}, {std::nan(""), 28, 1}, {0.5, 14, 1}, {0.02, 2, 1},
                 {0.01, 2, 0.55}, {0, 2, 0.55}, {-1, 2, 0.55}};
    for (const auto& c : cases) {
        const auto [height, opacity] = HistogramStrip::barShape(c.value, 28);
        EXPECT_DOUBLE_EQ(height, c.height) << c.value;
        EXPECT_DOUBLE_EQ(opacity, c.opacity) << c.value;
    }
}

TEST(HistogramStrip, TheNewestValuesAlwaysShow)
{
    // One value fills the strip; 28 values share it.
    EXPECT_DOUBLE_EQ(HistogramStrip::barWidth(200, 1), 200);
    EXPECT_EQ(HistogramStrip::visibleCount(200, 28), 28);
    // 56 values in 150 px: 2-px bars, of which the newest 38 fit.
    EXPECT_DOUBLE_EQ(HistogramStrip::barWidth(150, 56), 2);
    // 38 bars of 2 px with 37 gaps of 2 px between them take 76 + 74 = 150 px exactly.
    EXPECT_EQ(HistogramStrip::visibleCount(150, 56), 38);
    EXPECT_EQ(HistogramStrip::visibleCount(150, 0), 0);

    // Drawn: the newest value (a full bar) is at the right edge, the oldest (also full) is not
    // drawn, everything in between is low.
    HistogramStrip strip(Qt::red);
    strip.resize(150, 28);
    QList<double> values(56, 0.0);
    values.first() = 1;
    values.last() = 1;
    strip.setValues(values);
    QImage image(strip.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    strip.render(&image);
    const auto isRed = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() < 80;
    };
    // Row 5 is near the top of the 28-px strip, where the 2-px bars of the zero values do not
    // reach, so red there means a full bar.
    EXPECT_TRUE(isRed(149 - 1, 5)) << "the newest bar stands at the right";
    EXPECT_FALSE(isRed(0, 5)) << "the oldest bar is not drawn";
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Adds 1 for a paint event and 0 for others. Returning false lets the event go on to the
    // widget, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST(HistogramStrip, RepaintsOnlyWhenTheBarsChange)
{
    // An idle session: 28 samples (the sampler's window), all too small for more than the
    // smallest bar.
    const auto series = [](std::initializer_list<double> newest) {
        // Pads at the front, because the newest value comes last. The total stays 28, so the bar
        // width is the same in the steps that use this helper alone.
        QList<double> values(28 - static_cast<qsizetype>(newest.size()), 0.001);
        values.append(newest);
        return values;
    };
    HistogramStrip strip(Qt::red);
    strip.resize(150, 28);
    strip.setValues(series({}));
    strip.show();
    // The first paint of the new window must be over before the counter is installed, or it would
    // be counted as a repaint of the first step.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QCoreApplication::processEvents();
    PaintCounter counter;
    strip.installEventFilter(&counter);
    // The steps build on each other, so their order matters: each is compared with the bars the
    // step before left behind. 0.001 and 0.0015 both end as the smallest faint bar, and 0.5
    // against 0.5000001 differs by a few millionths of a pixel.
    const struct {
        const char* what;
        QList<double> values;
        bool repaints;
    } steps[] = {
        {"a new sample as small as the others", series({0.0015}), false},
        {"a bar rises", series({0.5}), true},
        {"a change far below a pixel", series({0.5000001}), false},
        {"the bar slides left", series({0.5, 0.001}), true},
        {"one sample more: narrower bars", QList<double>(series({0.5, 0.001})) << 0.001, true},
    };
    for (const auto& step : steps) {
        counter.paints = 0;
        strip.setValues(step.values);
        // Qt delivers a requested repaint through the event loop, so the count is valid only after
        // the events are processed.
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, step.repaints) << step.what;
        // The new values are stored even when nothing is painted.
        EXPECT_EQ(strip.values(), step.values) << step.what;
    }
}

} // namespace
