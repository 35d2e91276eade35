#include "Services/DictationService.h"

#include "Platform/UserDefaults.h"

DictationService::DictationService(UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    m_enabled = m_defaults->boolValue(enabledDefaultsKey).value_or(true);
}

DictationService::~DictationService() = default;

DictationService& DictationService::shared()
{
    static DictationService* service = new DictationService();
    return *service;
}

void DictationService::setEnabled(bool enabled)
{
    m_defaults->setBool(enabledDefaultsKey, enabled);
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    if (!enabled)
        stop();
}

void DictationService::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void DictationService::setHotkey(const std::optional<ShortcutChord>& hotkey)
{
    if (m_hotkey == hotkey)
        return;
    m_hotkey = hotkey;
    Q_EMIT hotkeyChanged();
}

void DictationService::start()
{
    if (!m_enabled || m_isRecording)
        return;
    // No recogniser yet: nothing records.
}

void DictationService::stop()
{
    setRecording(false);
}
