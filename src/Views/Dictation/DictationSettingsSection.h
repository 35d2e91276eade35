#pragma once

#include <QPointer>
#include <QWidget>

class AudioInputDeviceMonitor;
class ChromeLabel;
class CustomShortcutStore;
class DictationService;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ShortcutRecorderField;

// The rows of the settings window's "Voice Dictation" section, in order: "Show voice dictation
// controls" (switching it off hides the toolbar microphone and disables the hotkey); the
// choice of microphone ("System Default (<name>)" first) with a warning while the chosen one
// is away; a 24-segment input level meter with "Test Microphone"; the recognition "Language"
// (one per installed speech model) with whether it runs on this computer; "Format speech as
// shell commands"; the "Hotkey" recorder, which refuses a chord the shell, the application or
// a custom shortcut already uses; the service's latest message; and how dictation is used.
//
// This desktop has no microphone or speech-recognition permission, so no permission rows are
// shown. Every control writes straight into the service, which stores it. Appearing re-reads
// the devices and the language's availability; leaving the screen ends a microphone test.
class DictationSettingsSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int meterSegments = 24;

    // `devices` lists the microphones; without it the rows take the shared monitor when they
    // first appear (reading the inputs loads the dictation module, which waits until then).
    // `shortcuts`, when given, holds the custom shortcuts whose chords the hotkey may not take.
    DictationSettingsSection(DictationService* dictation, AudioInputDeviceMonitor* devices = nullptr,
                             CustomShortcutStore* shortcuts = nullptr, QWidget* parent = nullptr);
    ~DictationSettingsSection() override;

    // The number of lit meter segments for `level`, halves rounded up.
    static int litSegments(float level);
    // "System Default (<name>)" when the default input is known, else "System Default".
    static QString systemDefaultLabel(const AudioInputDeviceMonitor& devices);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class LevelMeter;
    class Note;

    void watchDevices(AudioInputDeviceMonitor* devices);
    void rebuildPicker();
    void rebuildLanguages();
    void refreshSwitches();
    void refreshDevice();
    void refreshAvailability();
    void refreshTest();
    void refreshMessage();
    void recordHotkey();

    QPointer<DictationService> m_dictation;
    QPointer<AudioInputDeviceMonitor> m_devices;
    bool m_usesSharedDevices;
    QPointer<CustomShortcutStore> m_shortcuts;
    QCheckBox* m_enabled;
    QComboBox* m_picker;
    Note* m_missingDevice;
    LevelMeter* m_meter;
    QPushButton* m_testButton;
    QComboBox* m_languages;
    Note* m_availability;
    QCheckBox* m_formatting;
    ShortcutRecorderField* m_hotkey;
    Note* m_hotkeyRefusal;
    Note* m_message;
    bool m_rebuilding = false;
};
