#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Audio/FakeAudioCapture.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Speech/FakeSpeechRecognizer.h"
#include "Platform/UserDefaults.h"
#include "Services/DictationService.h"
#include "Views/Dictation/DictationLevelBars.h"
#include "Services/CustomShortcutStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Dictation/DictationNoticeView.h"
#include "Views/Dictation/DictationSettingsSection.h"
#include "Views/Settings/ShortcutRecorderField.h"
#include "Views/Terminal/DictationListeningPillView.h"
#include "Views/Toolbar/DictationButtonView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    DictationViewsTest() { makeService(); }

    void makeService()
    {
        m_service.reset();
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


// The texts a widget tree shows, for checking what is and is not on screen.
QStringList shownTexts(const QWidget& root)
{
    QStringList texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.append(label->text());
        else if (const auto* chrome = qobject_cast<const ChromeLabel*>(widget))
            texts.append(chrome->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.append(button->text());
    }
    return texts;
}

TEST_F(DictationViewsTest, SettingsRowsWriteTheServiceAndShowNoPermission)
{
    m_recognizer.locales = {QStringLiteral("en-US"), QStringLiteral("de-DE")};
    makeService();
    QTemporaryDir folder;
    CustomShortcutStore shortcuts(folder.filePath(QStringLiteral("custom_shortcuts.json")), &m_defaults);
    ASSERT_TRUE(std::holds_alternative<CustomShortcut>(shortcuts.addShortcut(
        QStringLiteral("Deploy"), QStringLiteral("make deploy"),
        ShortcutChord{QStringLiteral("j"), {ShortcutModifier::control, ShortcutModifier::option}})));
    DictationSettingsSection section(m_service.get(), &m_monitor, &shortcuts);
    section.resize(560, section.sizeHint().height());
    section.show();
    const auto find = [&section](const char* name) {
        QWidget* widget = section.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    };

    // On/off and formatting write their keys.
    auto* enabled = qobject_cast<QCheckBox*>(find("voice-dictation-toggle"));
    auto* formatting = qobject_cast<QCheckBox*>(find("dictation-shell-formatting-toggle"));
    ASSERT_TRUE(enabled && formatting);
    EXPECT_TRUE(enabled->isChecked());
    enabled->click();
    EXPECT_FALSE(m_service->enabled());
    EXPECT_EQ(m_defaults.boolValue(DictationService::enabledDefaultsKey), false);
    EXPECT_TRUE(formatting->isEnabled()); // the other rows stay usable
    formatting->click();
    EXPECT_EQ(m_defaults.boolValue(DictationService::formattingDefaultsKey), false);
    enabled->click();

    // The languages of the installed models, by name, and whether the chosen one is here.
    auto* languages = qobject_cast<QComboBox*>(find("dictation-language-picker"));
    ASSERT_TRUE(languages);
    QStringList names;
    for (int i = 0; i < languages->count(); ++i)
        names.append(languages->itemText(i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("English (United States)"), QStringLiteral("German (Germany)")}));
    EXPECT_EQ(languages->currentText(), QStringLiteral("English (United States)"));
    languages->setCurrentIndex(1);
    languages->activated(1);
    EXPECT_EQ(m_defaults.stringValue(DictationService::localeDefaultsKey), std::optional<QString>(QStringLiteral("de-DE")));
    EXPECT_EQ(find("dictation-language-availability")->property("text").toString(),
              QStringLiteral("On-device recognition available"));
    m_service->setLocaleIdentifier(QStringLiteral("fr-FR"));
    EXPECT_EQ(languages->currentText(), QStringLiteral("French (France)"));
    EXPECT_EQ(find("dictation-language-availability")->property("text").toString(),
              QStringLiteral("Not available on-device for this language \u2014 dictation stays off for it"));
    m_service->setLocaleIdentifier(QStringLiteral("en-US"));

    // The hotkey: a chord of the shell or of a custom shortcut is refused, another one taken.
    auto* hotkey = qobject_cast<ShortcutRecorderField*>(find("dictation-hotkey-recorder"));
    QWidget* refusal = find("dictation-hotkey-refusal");
    ASSERT_TRUE(hotkey && refusal);
    EXPECT_EQ(hotkey->size(), QSize(120, 28));
    QTest::keyClick(hotkey, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_service->hotkey(), std::nullopt);
    EXPECT_EQ(hotkey->displayedText(), ShortcutRecorderField::placeholder);
    EXPECT_TRUE(refusal->isVisibleTo(&section));
    EXPECT_EQ(refusal->property("text").toString(), QStringLiteral("That keyboard shortcut is reserved."));
    QTest::keyClick(hotkey, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(refusal->property("text").toString(), QStringLiteral("That shortcut is already in use."));
    QTest::keyClick(hotkey, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    const ShortcutChord chosen{QStringLiteral("v"), {ShortcutModifier::control, ShortcutModifier::option}};
    EXPECT_EQ(m_service->hotkey(), std::optional<ShortcutChord>(chosen));
    EXPECT_TRUE(m_defaults.dataValue(DictationService::hotkeyDefaultsKey).has_value());
    EXPECT_FALSE(refusal->isVisibleTo(&section));
    QTest::keyClick(hotkey, Qt::Key_Escape);
    EXPECT_EQ(m_service->hotkey(), std::nullopt);

    // The service's message, and no permission this desktop does not have.
    m_inputs.devices.clear();
    m_monitor.refresh();
    m_service->start();
    m_clock.advance(0ms);
    EXPECT_EQ(find("dictation-status-message")->property("text").toString(),
              QStringLiteral("No microphone is connected to this computer."));
    const QStringList texts = shownTexts(section);
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("Restricted")) || text.contains(QStringLiteral("Granted"))
                     || text.contains(QStringLiteral("access")) || text.contains(QStringLiteral("System Settings")))
            << text.toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Show voice dictation controls")));
    saveScreenshot(section, QStringLiteral("dictation_settings_rows"));
}

TEST_F(DictationViewsTest, ANoticeSaysWhyADictationDidNotStartUntilDismissed)
{
    QWidget window;
    window.resize(600, 300);
    DictationNoticeView notice(m_service.get(), &window);
    window.show();
    EXPECT_FALSE(notice.isVisible());

    m_inputs.devices.clear();
    m_monitor.refresh();
    m_service->start();
    m_clock.advance(0ms);
    ASSERT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.message(), QStringLiteral("No microphone is connected to this computer."));
    EXPECT_LE(notice.sizeHint().width(), DictationNoticeView::maximumWidth);
    QTest::mouseClick(&notice, Qt::LeftButton);
    EXPECT_FALSE(notice.isVisible());

    // A microphone test's problem is the settings' to show.
    m_service->startLevelMonitor();
    EXPECT_FALSE(notice.isVisible());

    // Shown again by the next failure; gone once a dictation records.
    m_service->start();
    m_clock.advance(0ms);
    EXPECT_TRUE(notice.isVisible());
    m_inputs.devices = {{QStringLiteral("mic-1"), QStringLiteral("Desk Mic")}};
    m_monitor.refresh();
    m_service->start();
    m_clock.advance(0ms);
    ASSERT_TRUE(m_service->isRecording());
    EXPECT_FALSE(notice.isVisible());
}

} // namespace
