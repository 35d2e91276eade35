#include "Services/DictationService.h"

#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Audio/FakeAudioCapture.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Speech/FakeSpeechRecognizer.h"
#include "Platform/UserDefaults.h"
#include "Services/Dictation/DictationVocabulary.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString del(1, QChar(0x7f));

class DictationServiceTest : public ::testing::Test {
protected:
    DictationServiceTest() { makeService(); }

    void makeService()
    {
        m_service.reset();
        m_monitor = std::make_unique<AudioInputDeviceMonitor>([this] { return m_inputs; });
        DictationService::Options options;
        options.defaults = &m_defaults;
        options.clock = &m_clock;
        options.deviceMonitor = m_monitor.get();
        options.recognizer = &m_recognizer;
        options.captureFactory = [this] {
            auto capture = std::make_unique<FakeAudioCapture>();
            capture->startError = m_nextCaptureError;
            m_captures.append(capture.get());
            return capture;
        };
        m_service = std::make_unique<DictationService>(std::move(options));
        m_service->targetSession = [this] { return m_selected; };
        m_service->onText = [this](const QString& text, const QUuid& session) {
            m_typed.append(text);
            m_typedTo.append(session);
        };
    }

    DictationService& service() { return *m_service; }
    FakeAudioCapture* capture() { return m_captures.isEmpty() ? nullptr : m_captures.back().data(); }

    void record()
    {
        service().start();
        m_clock.advance(0ms);
        ASSERT_EQ(service().state(), DictationService::State::recording);
    }

    ManualClock m_clock;
    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    AudioInputDeviceMonitor::Snapshot m_inputs{{{QStringLiteral("mic-1"), QStringLiteral("Desk Mic")}},
                                               QStringLiteral("mic-1")};
    std::unique_ptr<AudioInputDeviceMonitor> m_monitor;
    FakeSpeechRecognizer m_recognizer;
    QList<QPointer<FakeAudioCapture>> m_captures;
    QString m_nextCaptureError;
    std::optional<QUuid> m_selected = QUuid::createUuid();
    QStringList m_typed;
    QList<QUuid> m_typedTo;
    std::unique_ptr<DictationService> m_service;
};

// The state machine: every state against every event.

using State = DictationService::State;

enum class Event { start, stop, result, finalResult, error, finalWait, autoStop };

struct TransitionCase {
    State from;
    Event event;
    State to;
    bool types; // the result reached onText
};

void PrintTo(const TransitionCase& c, std::ostream* os)
{
    *os << "from " << int(c.from) << " on " << int(c.event);
}

class DictationTransitionTest : public DictationServiceTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(DictationTransitionTest, MovesAsDesigned)
{
    const TransitionCase& c = GetParam();
    switch (c.from) {
    case State::idle:
        break;
    case State::starting:
        service().start();
        break;
    case State::recording:
        record();
        break;
    case State::finishing:
        record();
        service().stop();
        break;
    }
    ASSERT_EQ(service().state(), c.from);
    switch (c.event) {
    case Event::start:
        service().start();
        break;
    case Event::stop:
        service().stop();
        break;
    case Event::result:
        m_recognizer.hear(QStringLiteral("ls"));
        break;
    case Event::finalResult:
        m_recognizer.hear(QStringLiteral("ls"), true);
        break;
    case Event::error:
        m_recognizer.fail(QStringLiteral("broken"));
        break;
    case Event::finalWait:
        m_clock.advance(DictationService::finalResultWait);
        break;
    case Event::autoStop:
        m_clock.advance(60s);
        break;
    }
    EXPECT_EQ(service().state(), c.to);
    EXPECT_EQ(service().isRecording(), c.to == State::recording);
    EXPECT_EQ(!m_typed.isEmpty(), c.types);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictationTransitionTest,
    ::testing::Values(
        TransitionCase{State::idle, Event::start, State::starting, false},
        TransitionCase{State::idle, Event::stop, State::idle, false},
        TransitionCase{State::idle, Event::result, State::idle, false},
        TransitionCase{State::idle, Event::error, State::idle, false},
        TransitionCase{State::idle, Event::finalWait, State::idle, false},
        TransitionCase{State::starting, Event::start, State::starting, false},
        TransitionCase{State::starting, Event::stop, State::starting, false},
        TransitionCase{State::starting, Event::result, State::starting, false},
        TransitionCase{State::starting, Event::error, State::starting, false},
        TransitionCase{State::starting, Event::finalWait, State::recording, false},
        TransitionCase{State::recording, Event::start, State::recording, false},
        TransitionCase{State::recording, Event::stop, State::finishing, false},
        TransitionCase{State::recording, Event::result, State::recording, true},
        TransitionCase{State::recording, Event::error, State::idle, false},
        TransitionCase{State::recording, Event::finalWait, State::recording, false},
        TransitionCase{State::recording, Event::autoStop, State::finishing, false},
        TransitionCase{State::finishing, Event::start, State::starting, false},
        TransitionCase{State::finishing, Event::stop, State::finishing, false},
        TransitionCase{State::finishing, Event::result, State::finishing, true},
        TransitionCase{State::finishing, Event::finalResult, State::idle, true},
        TransitionCase{State::finishing, Event::error, State::idle, false},
        TransitionCase{State::finishing, Event::finalWait, State::idle, false}));

TEST_F(DictationServiceTest, RecordingFeedsTheRecognizerAndTheLevel)
{
    record();
    EXPECT_EQ(m_recognizer.startedLocale, QStringLiteral("en-US"));
    EXPECT_EQ(m_recognizer.startedHints, DictationVocabulary::hints());
    ASSERT_TRUE(capture() && capture()->isRunning);
    EXPECT_TRUE(capture()->openedUid.isEmpty());
    const QByteArray loud(2048, '\x40');
    capture()->deliver(loud);
    EXPECT_EQ(m_recognizer.audio, loud);
    EXPECT_GT(service().inputLevel(), 0.5f);

    service().stop();
    EXPECT_EQ(m_recognizer.endedCount, 1);
    EXPECT_EQ(service().inputLevel(), 0.0f);
    EXPECT_TRUE(m_captures.back().isNull() || !capture()->isRunning);
    m_clock.advance(DictationService::finalResultWait);
    EXPECT_EQ(m_recognizer.cancelledCount, 1);
}

TEST_F(DictationServiceTest, AutoStopsAfterSixtySecondsWithItsMessage)
{
    record();
    m_clock.advance(59999ms);
    EXPECT_TRUE(service().isRecording());
    m_clock.advance(1ms);
    EXPECT_FALSE(service().isRecording());
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("Dictation stopped after 60 seconds. Start it again to keep going.")));
}

TEST_F(DictationServiceTest, StoppingEarlyCancelsTheAutoStop)
{
    record();
    service().stop();
    m_clock.advance(DictationService::finalResultWait);
    m_clock.advance(60s);
    EXPECT_EQ(service().statusMessage(), std::nullopt);
    EXPECT_EQ(m_clock.activeTimerCount(), 0);
}

TEST_F(DictationServiceTest, RecognitionErrorWhileRecordingIsShownAndEndsAtOnce)
{
    record();
    m_recognizer.fail(QStringLiteral("decoder crashed"));
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_EQ(service().statusMessage(), std::optional<QString>(QStringLiteral("Speech recognition stopped: decoder crashed")));
}

// Typing the differences between results.

struct TypingCase {
    const char* name;
    bool formatting;
    QStringList results;
    QStringList typed;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class DictationTypingTest : public DictationServiceTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(DictationTypingTest, TypesOnlyTheDifference)
{
    service().setShellFormattingEnabled(GetParam().formatting);
    record();
    for (const QString& result : GetParam().results)
        m_recognizer.hear(result);
    EXPECT_EQ(m_typed, GetParam().typed);
    for (const QString& chunk : std::as_const(m_typed)) {
        EXPECT_FALSE(chunk.isEmpty());
        for (const QChar c : chunk)
            EXPECT_TRUE(c == QChar(0x7f) || c.category() != QChar::Other_Control) << chunk.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictationTypingTest,
    ::testing::Values(
        TypingCase{"growing", false,
                   {QStringLiteral("gi"), QStringLiteral("git"), QStringLiteral("git st"), QStringLiteral("git status")},
                   {QStringLiteral("gi"), QStringLiteral("t"), QStringLiteral(" st"), QStringLiteral("atus")}},
        TypingCase{"revised", false,
                   {QStringLiteral("git stash"), QStringLiteral("git status")},
                   {QStringLiteral("git stash"), del + del + QStringLiteral("tus")}},
        TypingCase{"repaired by the formatter", true,
                   {QStringLiteral("get"), QStringLiteral("get status")},
                   {QStringLiteral("get"), del + del + QStringLiteral("it status")}},
        TypingCase{"unchanged after formatting", true,
                   {QStringLiteral("ls"), QStringLiteral("ls."), QStringLiteral("ls enter")},
                   {QStringLiteral("ls")}},
        TypingCase{"formatted to nothing", true,
                   {QStringLiteral("ls"), QStringLiteral("enter")},
                   {QStringLiteral("ls"), del + del}},
        TypingCase{"accented letters count once", false,
                   {QStringLiteral("cafe\u0301"), QStringLiteral("cafes")},
                   {QStringLiteral("cafe\u0301"), del + QStringLiteral("es")}},
        TypingCase{"control characters never typed", false,
                   {QStringLiteral("ls\nrm"), QStringLiteral("ls\x1b[A")},
                   {QStringLiteral("ls rm"), del + del + QStringLiteral("[A")}}));

TEST_F(DictationServiceTest, TextGoesToTheSessionSelectedAtTheStart)
{
    const QUuid first = *m_selected;
    record();
    m_selected = QUuid::createUuid();
    m_recognizer.hear(QStringLiteral("ls"));
    EXPECT_EQ(m_typedTo, QList<QUuid>{first});

    m_selected.reset();
    service().stop();
    m_clock.advance(DictationService::finalResultWait);
    record();
    m_recognizer.hear(QStringLiteral("pwd"));
    EXPECT_EQ(m_typed, QStringList{QStringLiteral("ls")}); // no session selected: nothing typed
}

TEST_F(DictationServiceTest, LateReportsOfAnEarlierRecognitionAreIgnored)
{
    record();
    const quint64 first = m_recognizer.task;
    m_recognizer.hear(QStringLiteral("ls"));
    service().stop();
    record(); // cuts the final wait short
    m_recognizer.hear(first, QStringLiteral("rm everything"), true);
    Q_EMIT m_recognizer.failed(first, QStringLiteral("late"));
    EXPECT_EQ(m_typed, QStringList{QStringLiteral("ls")});
    EXPECT_TRUE(service().isRecording());
    m_recognizer.hear(QStringLiteral("pwd"));
    EXPECT_EQ(m_typed.last(), QStringLiteral("pwd"));
}

// Refusals and the microphone.

TEST_F(DictationServiceTest, RefusalsLeaveItIdleWithTheirMessage)
{
    service().setEnabled(false);
    service().start();
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("Turn on the voice dictation controls in Settings first.")));
    EXPECT_EQ(service().state(), State::idle);

    service().setEnabled(true);
    service().setLocaleIdentifier(QStringLiteral("fr-FR"));
    EXPECT_FALSE(service().supportsOnDeviceRecognition());
    service().start();
    m_clock.advance(0ms);
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral(
                  "On-device speech recognition isn't available for French (France). Quillora won't send your audio to "
                  "any server, so dictation stays off for this language \u2014 choose another one in Settings.")));
    EXPECT_TRUE(m_captures.isEmpty());
    EXPECT_EQ(m_recognizer.task, 0u);

    // No microphone: told as such, not as a permission this desktop does not have.
    service().setLocaleIdentifier(QStringLiteral("en-US"));
    m_inputs.devices.clear();
    m_monitor->refresh();
    service().start();
    m_clock.advance(0ms);
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_EQ(service().microphoneAuthorization(), DictationService::AuthorizationStatus::authorized);
    EXPECT_EQ(service().speechAuthorization(), DictationService::AuthorizationStatus::authorized);
    EXPECT_EQ(service().statusMessage(), std::optional<QString>(QStringLiteral("No microphone is connected to this computer.")));
    EXPECT_TRUE(m_captures.isEmpty());

    // No speech model at all.
    m_inputs.devices = {{QStringLiteral("mic-1"), QStringLiteral("Desk Mic")}};
    m_monitor->refresh();
    m_recognizer.locales.clear();
    m_recognizer.available = false;
    service().start();
    m_clock.advance(0ms);
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("Speech recognition isn't available for English (United States).")));
    m_recognizer.locales = {QStringLiteral("en-US")};
    m_recognizer.available = true;

    m_nextCaptureError = QStringLiteral("The input could not be opened.");
    service().start();
    m_clock.advance(0ms);
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("Couldn't start the microphone: The input could not be opened.")));
}

TEST_F(DictationServiceTest, AnAbsentChosenMicrophoneRecordsFromTheDefault)
{
    service().setPreferredInputDeviceUID(QStringLiteral("mic-1"));
    EXPECT_EQ(service().preferredInputDeviceName(), std::optional<QString>(QStringLiteral("Desk Mic")));
    m_inputs.devices = {{QStringLiteral("mic-2"), QStringLiteral("Headset")}};
    m_inputs.defaultUid = QStringLiteral("mic-2");
    m_monitor->refresh();
    EXPECT_FALSE(service().isPreferredDeviceConnected());
    record();
    EXPECT_TRUE(capture()->openedUid.isEmpty());
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("Desk Mic isn't connected \u2014 using the system default.")));

    service().stop();
    m_defaults.remove(DictationService::deviceNameDefaultsKey);
    makeService();
    service().setPreferredInputDeviceUID(QStringLiteral("gone"));
    record();
    EXPECT_EQ(service().statusMessage(),
              std::optional<QString>(QStringLiteral("The selected microphone isn't connected \u2014 using the system default.")));
}

TEST_F(DictationServiceTest, TheChosenMicrophoneIsOpened)
{
    m_inputs.devices.append({QStringLiteral("mic-2"), QStringLiteral("Headset")});
    m_monitor->refresh();
    service().setPreferredInputDeviceUID(QStringLiteral("mic-2"));
    record();
    EXPECT_EQ(capture()->openedUid, QStringLiteral("mic-2"));
    EXPECT_EQ(service().statusMessage(), std::nullopt);
}

TEST_F(DictationServiceTest, TurningOffStopsDictationAndTheTest)
{
    record();
    service().setEnabled(false);
    EXPECT_EQ(service().state(), State::finishing);
    service().setEnabled(true);
    m_clock.advance(DictationService::finalResultWait);
    service().startLevelMonitor();
    EXPECT_TRUE(service().isMonitoringLevel());
    service().setEnabled(false);
    EXPECT_FALSE(service().isMonitoringLevel());
}

TEST_F(DictationServiceTest, MicrophoneTestFeedsTheLevelAndNeverRunsWithADictation)
{
    service().startLevelMonitor();
    ASSERT_TRUE(service().isMonitoringLevel());
    capture()->deliver(QByteArray(2048, '\x40'));
    EXPECT_GT(service().inputLevel(), 0.0f);
    service().startLevelMonitor();
    EXPECT_EQ(m_captures.size(), 1);
    service().stopLevelMonitor();
    EXPECT_EQ(service().inputLevel(), 0.0f);

    service().startLevelMonitor();
    record(); // the dictation ends the test first
    EXPECT_FALSE(service().isMonitoringLevel());
    service().startLevelMonitor();
    EXPECT_FALSE(service().isMonitoringLevel());
}

// What the main window shows where the user asked: each problem of a dictation, and none of
// the microphone test (the settings show those).
TEST_F(DictationServiceTest, ProblemsOfADictationAreReportedForTheWindow)
{
    QStringList reported;
    QObject::connect(&service(), &DictationService::problemReported,
                     [&](const QString& message) { reported.append(message); });
    m_inputs.devices.clear();
    m_monitor->refresh();
    service().startLevelMonitor();
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(service().statusMessage().has_value());
    service().start();
    m_clock.advance(0ms);
    EXPECT_EQ(reported, QStringList{QStringLiteral("No microphone is connected to this computer.")});

    m_inputs.devices = {{QStringLiteral("mic-1"), QStringLiteral("Desk Mic")}};
    m_monitor->refresh();
    record();
    m_recognizer.fail(QStringLiteral("decoder crashed"));
    EXPECT_EQ(reported.last(), QStringLiteral("Speech recognition stopped: decoder crashed"));
}

TEST_F(DictationServiceTest, CommandPhrasesReachTheRecognizer)
{
    const QStringList phrases{QStringLiteral("git status"), QStringLiteral("ls dash l a")};
    service().setCommandPhrases(phrases);
    EXPECT_EQ(m_recognizer.hintPhrases, phrases);
}

struct HotkeyCase {
    const char* name;
    ShortcutChord chord;
    std::optional<ShortcutStoreError> refusal;
};

void PrintTo(const HotkeyCase& c, std::ostream* os) { *os << c.name; }

class DictationHotkeyTest : public ::testing::TestWithParam<HotkeyCase> {};

TEST_P(DictationHotkeyTest, ChordsOfTheShellAndTheApplicationAreRefused)
{
    const QList<ShortcutChord> custom{{QStringLiteral("j"), {ShortcutModifier::control, ShortcutModifier::option}}};
    EXPECT_EQ(DictationService::hotkeyRefusal(GetParam().chord, custom), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictationHotkeyTest,
    ::testing::Values(
        HotkeyCase{"free chord", {QStringLiteral("v"), {ShortcutModifier::control, ShortcutModifier::option}}, std::nullopt},
        HotkeyCase{"the menu's own default", {QStringLiteral("d"), {ShortcutModifier::control, ShortcutModifier::option}},
                   std::nullopt},
        HotkeyCase{"the shell's Ctrl+C", {QStringLiteral("c"), {ShortcutModifier::control}},
                   ShortcutStoreError::reservedShortcut},
        HotkeyCase{"the shell's Alt+B", {QStringLiteral("b"), {ShortcutModifier::option}}, ShortcutStoreError::reservedShortcut},
        HotkeyCase{"a chord that types", {QStringLiteral("a"), {ShortcutModifier::shift}}, ShortcutStoreError::reservedShortcut},
        HotkeyCase{"New Session", {QStringLiteral("t"), {ShortcutModifier::control, ShortcutModifier::shift}},
                   ShortcutStoreError::reservedShortcut},
        HotkeyCase{"a custom shortcut's", {QStringLiteral("j"), {ShortcutModifier::control, ShortcutModifier::option}},
                   ShortcutStoreError::duplicateShortcut},
        HotkeyCase{"no key", {QString(), {ShortcutModifier::control}}, ShortcutStoreError::invalidChord}));

// Settings.

TEST_F(DictationServiceTest, SettingsHaveTheirDefaultsAndPersist)
{
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(service().hotkey(), std::nullopt);
    EXPECT_EQ(service().preferredInputDeviceUID(), std::nullopt);
    EXPECT_EQ(service().localeIdentifier(), QStringLiteral("en-US"));
    EXPECT_TRUE(service().shellFormattingEnabled());
    EXPECT_EQ(service().availableLocales(), QStringList{QStringLiteral("en-US")});

    service().setEnabled(false);
    service().setShellFormattingEnabled(false);
    service().setHotkey(ShortcutChord{QStringLiteral("d"), {ShortcutModifier::control, ShortcutModifier::option}});
    service().setPreferredInputDeviceUID(QStringLiteral("mic-1"));
    EXPECT_EQ(m_defaults.dataValue(DictationService::hotkeyDefaultsKey),
              std::optional<QByteArray>(R"({"keyEquivalent":"d","modifiers":["control","option"]})"));
    makeService();
    EXPECT_FALSE(service().enabled());
    EXPECT_FALSE(service().shellFormattingEnabled());
    EXPECT_EQ(service().hotkey(),
              std::optional<ShortcutChord>(ShortcutChord{QStringLiteral("d"), {ShortcutModifier::control, ShortcutModifier::option}}));
    EXPECT_EQ(service().preferredInputDeviceName(), std::optional<QString>(QStringLiteral("Desk Mic")));

    service().setPreferredInputDeviceUID(std::nullopt);
    service().setHotkey(std::nullopt);
    EXPECT_FALSE(m_defaults.stringValue(DictationService::deviceUidDefaultsKey));
    EXPECT_FALSE(m_defaults.stringValue(DictationService::deviceNameDefaultsKey));
    EXPECT_FALSE(m_defaults.dataValue(DictationService::hotkeyDefaultsKey));
    EXPECT_EQ(service().preferredInputDeviceName(), std::nullopt);
}

TEST_F(DictationServiceTest, UnreadableSettingsReadAsDefaults)
{
    m_defaults.setString(DictationService::enabledDefaultsKey, QStringLiteral("yes"));
    m_defaults.setData(DictationService::hotkeyDefaultsKey, QByteArray(R"({"keyEquivalent":"d","modifiers":["hyper"]})"));
    m_defaults.setString(DictationService::formattingDefaultsKey, QStringLiteral("no"));
    makeService();
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(service().hotkey(), std::nullopt);
    EXPECT_TRUE(service().shellFormattingEnabled());

    // A stored hotkey that would take the shell's Ctrl+C is not taken over.
    m_defaults.setData(DictationService::hotkeyDefaultsKey, QByteArray(R"({"keyEquivalent":"c","modifiers":["control"]})"));
    makeService();
    EXPECT_EQ(service().hotkey(), std::nullopt);
}

} // namespace
