#pragma once

#include "Models/ShortcutChord.h"
#include "Models/ShortcutStoreError.h"
#include "Platform/Audio/LevelMeter.h"
#include "Platform/Speech/SpeechModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioCapture;
class AudioInputDeviceMonitor;
class Clock;
class ClockTimer;
class DictationBackendLoader;
class SpeechRecognizer;
class UserDefaults;

// Voice dictation into a terminal session: the dictation settings (kept in the user defaults),
// the choice of microphone, recording with on-device recognition, the typing of what was heard
// as keystrokes, the input level and the microphone test.
//
// A dictation goes Idle -> Starting -> Recording -> Finishing -> Idle. While it records, every
// recognition result is formatted for the shell (when shell formatting is on) and only the
// difference to what was already typed is sent: one DEL per character taken back, then the new
// tail. Text goes to the session that was selected when the dictation started, and reports of
// an earlier recognition are ignored. A dictation stops by itself after maxRecordingDuration;
// after a stop the final result is awaited for up to 1.5 seconds.
//
// The real capture, recogniser and list of inputs come from the dictation module
// (DictationBackendLoader), loaded when dictation is first used: when it starts, the
// microphone test starts, a microphone is chosen, or at creation when one was chosen before
// (whether it is connected needs the list). The languages on offer come from the installed
// speech models without it. A module that cannot be loaded is told in statusMessage as
// "Dictation isn't available: " and the reason.
//
// Problems reach the user through statusMessage only. Main thread only.
class DictationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(std::optional<ShortcutChord> hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(float inputLevel READ inputLevel NOTIFY inputLevelChanged)
    Q_PROPERTY(bool isMonitoringLevel READ isMonitoringLevel NOTIFY isMonitoringLevelChanged)

public:
    // The two permissions dictation needs elsewhere. This desktop asks for neither: the
    // microphone and the speech model are open to every program of the user, so both always
    // read as authorized, and a missing microphone or model is told as what it is when
    // dictation starts.
    enum class AuthorizationStatus {
        notDetermined,
        restricted,
        denied,
        authorized,
    };

    enum class State {
        idle,
        starting,
        recording,
        finishing,
    };

    static inline const QString enabledDefaultsKey = QStringLiteral("dictation.enabled");
    static inline const QString hotkeyDefaultsKey = QStringLiteral("dictation.hotkey");
    static inline const QString deviceUidDefaultsKey = QStringLiteral("dictation.preferredInputDeviceUID");
    static inline const QString deviceNameDefaultsKey = QStringLiteral("dictation.preferredInputDeviceName");
    static inline const QString localeDefaultsKey = QStringLiteral("dictation.localeIdentifier");
    static inline const QString formattingDefaultsKey = QStringLiteral("dictation.shellFormattingEnabled");

    static constexpr std::chrono::milliseconds finalResultWait{1500};

    struct Options {
        UserDefaults* defaults = nullptr;                // UserDefaults::standard()
        Clock* clock = nullptr;                          // Clock::system()
        AudioInputDeviceMonitor* deviceMonitor = nullptr; // AudioInputDeviceMonitor::shared(), when needed
        SpeechRecognizer* recognizer = nullptr;          // PocketSphinx from the module, made on first use
        std::function<std::unique_ptr<AudioCapture>()> captureFactory; // Qt Multimedia from the module
        DictationBackendLoader* backends = nullptr;      // DictationBackendLoader::shared()
    };

    // No defaults: the standard user defaults.
    explicit DictationService(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    explicit DictationService(Options options, QObject* parent = nullptr);
    ~DictationService() override;

    // The process-wide service, made on first use.
    static DictationService& shared();

    // Settings, each stored on every change.
    bool enabled() const { return m_enabled; }
    // Turning it off also ends a dictation and the microphone test.
    void setEnabled(bool enabled);
    // The recorded dictation hotkey; absent: the menu's default chord.
    std::optional<ShortcutChord> hotkey() const { return m_hotkey; }
    void setHotkey(const std::optional<ShortcutChord>& hotkey);
    // The chosen microphone; absent: the system default input.
    std::optional<QString> preferredInputDeviceUID() const { return m_preferredUid; }
    void setPreferredInputDeviceUID(const std::optional<QString>& uid);
    // The name remembered for the chosen microphone, for messages while it is away.
    std::optional<QString> preferredInputDeviceName() const { return m_preferredName; }
    QString localeIdentifier() const { return m_localeIdentifier; }
    void setLocaleIdentifier(const QString& identifier);
    bool shellFormattingEnabled() const { return m_shellFormattingEnabled; }
    void setShellFormattingEnabled(bool enabled);

    // Published state.
    bool isRecording() const { return m_isRecording; }
    State state() const;
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    float inputLevel() const { return m_inputLevel; }
    bool isMonitoringLevel() const { return m_isMonitoringLevel; }
    AuthorizationStatus microphoneAuthorization() const { return AuthorizationStatus::authorized; }
    AuthorizationStatus speechAuthorization() const { return AuthorizationStatus::authorized; }
    bool supportsOnDeviceRecognition() const { return m_supportsOnDeviceRecognition; }
    bool isPreferredDeviceConnected() const { return m_isPreferredDeviceConnected; }
    // Locale identifiers the recogniser offers (one per installed speech model), sorted by
    // their names; read once, on first use.
    QStringList availableLocales();
    static QString languageName(const QString& localeIdentifier);

    // Why `chord` cannot be the dictation hotkey: it must be one key with a modifier, not
    // reserved for typing, the shell, the desktop or the application's own commands
    // (KeyChords::isReservedChord; the menu's own default chord for dictation is allowed),
    // and not the chord of a custom shortcut in `taken`. None when it can.
    static std::optional<ShortcutStoreError> hotkeyRefusal(const ShortcutChord& chord,
                                                           const QList<ShortcutChord>& taken = {});

    // The phrases the user is likely to dictate (DictationCommandPhrases): the recogniser
    // builds its command model from them off the main thread, at once when it exists, else
    // as soon as it is made.
    void setCommandPhrases(const QStringList& phrases);

    // Forces the published recording state, for views' tests; a dictation sets it itself.
    void setRecording(bool recording);

    // Starts a dictation: nothing while switched off, recording or starting.
    void start();
    // Ends the running dictation; the final result is still typed if it comes within 1.5 s.
    void stop();

    // The microphone test: feeds inputLevel from the chosen microphone without dictating.
    void startLevelMonitor();
    void stopLevelMonitor();

    // Re-reads both permissions, the on-device support and whether the chosen microphone is
    // connected. Views call it when they appear.
    void refreshAuthorization();

    // Seconds after which a dictation stops by itself; 0 or less: never.
    double maxRecordingDuration = 60.0;
    // Extra recognition hints after the built-in shell words; the application sets none.
    std::function<QStringList()> contextualStringsProvider;
    // Asked when a dictation starts: the session its text goes to (absent: none, nothing is
    // typed).
    std::function<std::optional<QUuid>()> targetSession;
    // Receives each piece of dictated text for the session chosen at the start: zero or more
    // DEL characters (U+007F) that take back typed characters, then new text without any
    // control character. Never empty.
    std::function<void(const QString& text, const QUuid& session)> onText;

Q_SIGNALS:
    void enabledChanged();
    void isRecordingChanged();
    void hotkeyChanged();
    void preferredInputDeviceUIDChanged();
    void localeIdentifierChanged();
    void shellFormattingEnabledChanged();
    void statusMessageChanged();
    void inputLevelChanged();
    void isMonitoringLevelChanged();
    // A dictation the user asked for did not start, or ended, with `message` (also set as
    // statusMessage): the main window shows it where the user asked. Not for the microphone
    // test, whose messages the settings show.
    void problemReported(const QString& message);
    void supportsOnDeviceRecognitionChanged();
    void isPreferredDeviceConnectedChanged();

private:
    // The device monitor, the shared one made by the first call when none was given.
    AudioInputDeviceMonitor& deviceMonitor();
    // Whether what dictation needs of the module is at hand, loading it when needed; when it
    // cannot be loaded the message is set, and reported for the window too when `report` is
    // true.
    bool backendsAvailable(bool report);
    const QList<SpeechModel>& installedModels();
    QStringList supportedLocales();
    // The recogniser, made from the module on first use; null when the module cannot be loaded.
    SpeechRecognizer* recognizer();
    std::unique_ptr<AudioCapture> makeCapture();
    void loadSettings();
    void setStatusMessage(const std::optional<QString>& message);
    void reportProblem(const QString& message);
    void setInputLevel(float level);
    void setMonitoringLevel(bool monitoring);
    void setPreferredDeviceConnected(bool connected);
    void updatePreferredDeviceConnection();
    void refreshOnDeviceSupport();
    bool ensureAuthorizations();
    // Whether the computer has an audio input at all. Without one the message is set, and
    // reported for the window too when `report` is true (a dictation, not the test).
    bool hasMicrophone(bool report);
    // Starts `capture` on the chosen microphone, falling back to the system default (with a
    // message) when it is away or does not open. Returns an error when nothing opened.
    QString openCapture(AudioCapture& capture, bool report);
    void beginRecording();
    void ingest(const QString& transcript);
    void handleRecognitionFailure(const QString& description);
    void finishWaitCompleted();
    void cancelPendingFinish();
    void teardownAudio();
    void teardownRecognition();
    void scheduleAutoStop();
    void feedLevel(LevelMeter& meter, const QByteArray& samples);

    UserDefaults* m_defaults;
    Clock* m_clock;
    DictationBackendLoader* m_backends;
    AudioInputDeviceMonitor* m_deviceMonitor;
    bool m_deviceMonitorConnected = false;
    SpeechRecognizer* m_recognizer;
    std::unique_ptr<SpeechRecognizer> m_ownedRecognizer;
    bool m_recognizerConnected = false;
    std::function<std::unique_ptr<AudioCapture>()> m_captureFactory;
    std::optional<QList<SpeechModel>> m_installedModels;
    // The command phrases that arrived before the recogniser was made.
    std::optional<QStringList> m_commandPhrases;

    bool m_enabled = true;
    std::optional<ShortcutChord> m_hotkey;
    std::optional<QString> m_preferredUid;
    std::optional<QString> m_preferredName;
    QString m_localeIdentifier;
    bool m_shellFormattingEnabled = true;

    bool m_isRecording = false;
    std::optional<QString> m_statusMessage;
    float m_inputLevel = 0;
    bool m_isMonitoringLevel = false;
    bool m_supportsOnDeviceRecognition = false;
    bool m_isPreferredDeviceConnected = true;
    std::optional<QStringList> m_availableLocales;

    std::unique_ptr<ClockTimer> m_startTimer;
    std::unique_ptr<ClockTimer> m_finishTimer;
    std::unique_ptr<ClockTimer> m_autoStopTimer;
    std::unique_ptr<AudioCapture> m_capture;
    std::unique_ptr<AudioCapture> m_levelCapture;
    LevelMeter m_meter;
    quint64 m_task = 0;
    bool m_awaitingFinalResult = false;
    std::optional<QUuid> m_target;
    QString m_emittedTranscript;
};
