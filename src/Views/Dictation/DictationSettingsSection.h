#pragma once

#include <QPointer>
#include <QWidget>

class AudioInputDeviceMonitor;
class ChromeLabel;
class DictationService;
class QComboBox;
class QGridLayout;
class QPushButton;

// The dictation controls of the settings window: whether the microphone and speech
// recognition can be used, the choice of microphone ("System Default (<name>)" first), a
// 24-segment input level meter with "Test Microphone", and the service's latest message.
// Leaving the screen ends a running microphone test.
class DictationSettingsSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int meterSegments = 24;

    DictationSettingsSection(DictationService* dictation, AudioInputDeviceMonitor* devices, QWidget* parent = nullptr);
    ~DictationSettingsSection() override;

    // The number of lit meter segments for `level`, halves rounded up.
    static int litSegments(float level);
    // "System Default (<name>)" when the default input is known, else "System Default".
    static QString systemDefaultLabel(const AudioInputDeviceMonitor& devices);
    // The status text of a permission row: "Granted", "Denied", "Not yet requested", "Restricted".
    static QString grantText(int status);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class LevelMeter;

    void rebuildPicker();
    void refreshPermissions();
    void refreshTest();
    void refreshMessage();

    QPointer<DictationService> m_dictation;
    QPointer<AudioInputDeviceMonitor> m_devices;
    ChromeLabel* m_microphoneStatus;
    ChromeLabel* m_speechStatus;
    QComboBox* m_picker;
    LevelMeter* m_meter;
    QPushButton* m_testButton;
    ChromeLabel* m_message;
    bool m_rebuilding = false;
};
