#pragma once

#include "Models/ShortcutChord.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class UserDefaults;

// Voice dictation into the selected terminal, as the menus, the toolbar and the main window
// use it: whether it is switched on, whether it records, its hotkey, starting and stopping,
// and the function that receives the dictated text.
//
// This is the service's outline. It keeps "dictation.enabled" (default on) and the published
// state, but has no recogniser yet: start() records nothing until the dictation engine fills
// it in and reports through setRecording() and onText.
//
// Main thread only.
class DictationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(std::optional<ShortcutChord> hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)

public:
    static inline const QString enabledDefaultsKey = QStringLiteral("dictation.enabled");

    // No defaults: the standard user defaults.
    explicit DictationService(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~DictationService() override;

    // The process-wide service, made on first use.
    static DictationService& shared();

    bool enabled() const { return m_enabled; }
    // Written to the user defaults on every assignment.
    void setEnabled(bool enabled);

    bool isRecording() const { return m_isRecording; }
    // The recording engine reports that it started (true) or ended (false).
    void setRecording(bool recording);

    // The recorded dictation hotkey; absent: the menu's default chord.
    std::optional<ShortcutChord> hotkey() const { return m_hotkey; }
    void setHotkey(const std::optional<ShortcutChord>& hotkey);

    // Starts a dictation: nothing while switched off, recording or starting.
    void start();
    // Stops recording at once.
    void stop();

    // Receives each piece of dictated text (or the DELs that take back earlier text), on the
    // main thread. The main window installs it each time it is shown.
    std::function<void(const QString& text)> onText;

Q_SIGNALS:
    void enabledChanged();
    void isRecordingChanged();
    void hotkeyChanged();

private:
    UserDefaults* m_defaults;
    bool m_enabled = true;
    bool m_isRecording = false;
    std::optional<ShortcutChord> m_hotkey;
};
