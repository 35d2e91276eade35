#pragma once

#include <QList>
#include <QString>

#include <optional>

// The tabs of the settings window, in the order they stand; each is stored by its raw value
// under "settings.selectedTab".
enum class SettingsTab { general, appearance, terminal, ssh, shortcuts, assistance, updates };

namespace SettingsTabs {

inline const QList<SettingsTab>& all()
{
    static const QList<SettingsTab> tabs{SettingsTab::general,   SettingsTab::appearance, SettingsTab::terminal,
                                         SettingsTab::ssh,       SettingsTab::shortcuts,  SettingsTab::assistance,
                                         SettingsTab::updates};
    return tabs;
}

inline QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::appearance: return QStringLiteral("appearance");
    case SettingsTab::terminal: return QStringLiteral("terminal");
    case SettingsTab::ssh: return QStringLiteral("ssh");
    case SettingsTab::shortcuts: return QStringLiteral("shortcuts");
    case SettingsTab::assistance: return QStringLiteral("assistance");
    case SettingsTab::updates: return QStringLiteral("updates");
    }
    return {};
}

inline QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::appearance: return QStringLiteral("Appearance");
    case SettingsTab::terminal: return QStringLiteral("Terminal");
    case SettingsTab::ssh: return QStringLiteral("SSH");
    case SettingsTab::shortcuts: return QStringLiteral("Shortcuts");
    case SettingsTab::assistance: return QStringLiteral("Assistance");
    case SettingsTab::updates: return QStringLiteral("Updates");
    }
    return {};
}

// Exactly one of the seven raw values (case-sensitive); none for anything else.
inline std::optional<SettingsTab> fromRawValue(const QString& raw)
{
    for (SettingsTab tab : all()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace SettingsTabs
