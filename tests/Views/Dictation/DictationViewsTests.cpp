#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Audio/FakeAudioCapture.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Speech/FakeSpeechRecognizer.h"
#include "Platform/UserDefaults.h"
#include "Services/DictationService.h"
#include "Views/Dictation/DictationLevelBars.h"
#include "Views/Dictation/DictationSettingsSection.h"
#include "Views/Terminal/DictationListeningPillView.h"
#include "Views/Toolbar/DictationButtonView.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct BarsCase {
    const char* name;
    bool toolbar;
    float level;
    QList<qreal> heights;
};

void PrintTo(const BarsCase& c, std::ostream* os) { *os << c.name; }

class DictationLevelBarsTest : public ::testing::TestWithParam<BarsCase> {};

TEST_P(DictationLevelBarsTest, HeightsFollowTheLevel)
{
    const auto& style = GetParam().toolbar ? DictationLevelBars::toolbar() : DictationLevelBars::pill();
    const QList<qreal> heights = DictationLevelBars::heights(style, GetParam().level);
    ASSERT_EQ(heights.size(), GetParam().heights.size());
    for (qsizetype i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i], GetParam().heights[i], 1e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictationLevelBarsTest,
    ::testing::Values(BarsCase{"toolbar silent", true, 0, {2, 2, 2}},
                      BarsCase{"toolbar full", true, 1, {6.6, 11, 8.25}},
                      BarsCase{"toolbar over", true, 3, {6.6, 11, 8.25}},
                      BarsCase{"toolbar negative", true, -1, {2, 2, 2}},
                      BarsCase{"pill silent", false, 0, {3, 3, 3, 3, 3, 3, 3, 3}},
                      BarsCase{"pill full", false, 1, {7.2, 11.2, 16, 12.8, 15.2, 9.6, 13.6, 8}}));

TEST(DictationMeterTest, LitSegmentsRoundHalvesUp)
{
    const std::vector<std::pair<float, int>> cases = {{0, 0}, {-0.3f, 0}, {0.5f, 12}, {0.52f, 12}, {0.521f, 13},
                                                      {1.0f, 24}, {1.7f, 24}};
    for (const auto& [level, lit] : cases)
        EXPECT_EQ(DictationSettingsSection::litSegments(level), lit) << level;
}

class DictationViewsTest : public ::testing::Test {
protected:
    DictationViewsTest()
    {
        DictationService::Options options;
        options.defaults = &m_defaults;
        options.clock = &m_clock;
        options.deviceMonitor = &m_monitor;
        options.recognizer = &m_recognizer;
        options.captureFactory = [] { return std::make_unique<FakeAudioCapture>(); };
        m_service = std::make_unique<DictationService>(std::move(options));
    }

    static void saveScreenshot(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUILLORA_SCREENSHOTS");
        if (!folder.isEmpty())
            widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    ManualClock m_clock;
    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    AudioInputDeviceMonitor::Snapshot m_inputs{{{QStringLiteral("mic-1"), QStringLiteral("Desk Mic")},
                                                {QStringLiteral("mic-2"), QStringLiteral("Headset")}},
                                               QStringLiteral("mic-1")};
    AudioInputDeviceMonitor m_monitor{[this] { return m_inputs; }};
    FakeSpeechRecognizer m_recognizer;
    std::unique_ptr<DictationService> m_service;
};

TEST_F(DictationViewsTest, ButtonAndPillNameTheHotkey)
{
    DictationButtonView button(m_service.get());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Start dictation"));
    EXPECT_EQ(DictationListeningPillView::stopHint(*m_service), QStringLiteral("Click the mic to stop"));
    const ShortcutChord chord{QStringLiteral("d"), {ShortcutModifier::control, ShortcutModifier::option}};
    m_service->setHotkey(chord);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Start dictation (%1)").arg(chord.displayTitle()));
    EXPECT_EQ(DictationListeningPillView::stopHint(*m_service), chord.displayTitle() + QStringLiteral(" to stop"));

    const int idleWidth = button.sizeHint().width();
    button.click();
    m_clock.advance(0ms);
    ASSERT_TRUE(m_service->isRecording());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Stop dictation"));
    EXPECT_GT(button.sizeHint().width(), idleWidth); // the bars take their place
    button.click();
    EXPECT_FALSE(m_service->isRecording());
    EXPECT_EQ(button.sizeHint().width(), idleWidth);

    button.setDisabledWhenNoSession(true);
    button.click();
    m_clock.advance(0ms);
    EXPECT_FALSE(m_service->isRecording());
}

TEST_F(DictationViewsTest, SettingsSectionListsTheMicrophonesAndRunsTheTest)
{
    DictationSettingsSection section(m_service.get(), &m_monitor);
    section.resize(520, section.sizeHint().height());
    section.show();
    auto* picker = section.findChild<QComboBox*>(QStringLiteral("dictation-microphone-picker"));
    auto* test = section.findChild<QPushButton*>(QStringLiteral("dictation-test-microphone-button"));
    ASSERT_TRUE(picker && test);
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries.append(picker->itemText(i));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("System Default (Desk Mic)"), QStringLiteral("Desk Mic"),
                                    QStringLiteral("Headset")}));
    EXPECT_EQ(picker->currentIndex(), 0);

    picker->setCurrentIndex(2);
    EXPECT_EQ(m_service->preferredInputDeviceUID(), std::optional<QString>(QStringLiteral("mic-2")));
    // Unplugged: still shown, under its remembered name, and still selected.
    m_inputs.devices.removeLast();
    m_monitor.refresh();
    EXPECT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Headset"));
    picker->setCurrentIndex(0);
    EXPECT_EQ(m_service->preferredInputDeviceUID(), std::nullopt);

    EXPECT_EQ(test->text(), QStringLiteral("Test Microphone"));
    test->click();
    EXPECT_TRUE(m_service->isMonitoringLevel());
    EXPECT_EQ(test->text(), QStringLiteral("Stop Test"));
    saveScreenshot(section, QStringLiteral("dictation_settings"));
    section.hide(); // leaving the screen ends the test
    EXPECT_FALSE(m_service->isMonitoringLevel());
}

TEST_F(DictationViewsTest, WithoutADefaultInputTheFirstEntryHasNoName)
{
    m_inputs.defaultUid = QStringLiteral("elsewhere");
    m_monitor.refresh();
    EXPECT_EQ(DictationSettingsSection::systemDefaultLabel(m_monitor), QStringLiteral("System Default"));
}

} // namespace
