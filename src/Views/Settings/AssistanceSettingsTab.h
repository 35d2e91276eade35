#pragma once

#include <QPointer>
#include <QWidget>

class AutocompleteEngine;
class ManPageService;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QVBoxLayout;
class UserDefaults;

// The Assistance tab of the settings window: command suggestions (on/off, accept with Tab),
// command documentation (on/off, auto-show, display mode) and, in the "Voice Dictation"
// section, the dictation rows, which the dictation feature provides (setDictationRows); the
// section stays hidden until it has them.
class AssistanceSettingsTab final : public QWidget {
    Q_OBJECT

public:
    AssistanceSettingsTab(AutocompleteEngine* autocomplete, ManPageService* manPages, UserDefaults* defaults,
                          QWidget* parent = nullptr);
    ~AssistanceSettingsTab() override;

    // The place of the dictation rows (object name "settings-dictation-section").
    QWidget* dictationSection() const { return m_dictationSection; }
    // Puts `rows` into the Voice Dictation section and shows it.
    void setDictationRows(QWidget* rows);

private:
    void sync();

    QPointer<AutocompleteEngine> m_autocomplete;
    QPointer<ManPageService> m_manPages;
    UserDefaults* m_defaults;
    QCheckBox* m_suggestions;
    QCheckBox* m_acceptWithTab;
    QCheckBox* m_documentation;
    QCheckBox* m_autoShow;
    QComboBox* m_displayMode;
    QGroupBox* m_dictationGroup;
    QWidget* m_dictationSection;
};
