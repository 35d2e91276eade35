#include "Views/Settings/AssistanceSettingsTab.h"

#include "Platform/UserDefaults.h"
#include "Services/AutocompleteEngine.h"
#include "Services/ManPageService.h"
#include "Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

void setChecked(QCheckBox* box, bool on)
{
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

} // namespace

AssistanceSettingsTab::AssistanceSettingsTab(AutocompleteEngine* autocomplete, ManPageService* manPages,
                                             UserDefaults* defaults, QWidget* parent)
    : QWidget(parent)
    , m_autocomplete(autocomplete)
    , m_manPages(manPages)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
    , m_suggestions(new QCheckBox(QStringLiteral("Enable command suggestions"), this))
    , m_acceptWithTab(new QCheckBox(QStringLiteral("Accept with Tab"), this))
    , m_documentation(new QCheckBox(QStringLiteral("Show command documentation"), this))
    , m_autoShow(new QCheckBox(QStringLiteral("Auto-show while typing"), this))
    , m_displayMode(new QComboBox(this))
    , m_dictationGroup(nullptr)
    , m_dictationSection(nullptr)
{
    setObjectName(QStringLiteral("settings-assistance-tab"));
    auto* layout = new QVBoxLayout(this);

    QFormLayout* suggestions = nullptr;
    QGroupBox* suggestionsGroup = SettingsForm::section(QStringLiteral("Suggestions"), this, &suggestions);
    layout->addWidget(suggestionsGroup);
    m_suggestions->setObjectName(QStringLiteral("command-suggestions-toggle"));
    suggestions->addRow(m_suggestions);
    suggestions->addRow(SettingsForm::caption(
        QStringLiteral("Suggests commands as you type, learned from your own history on this computer. Start a line "
                       "with # to describe what you want instead — \"#go back\", \"#kill port 3000\" — and get the "
                       "command line for it. Tab or → accepts the highlighted suggestion, ↑↓ choose between them, and "
                       "Esc dismisses the list."),
        suggestionsGroup));
    m_acceptWithTab->setObjectName(QStringLiteral("suggestions-accept-with-tab-toggle"));
    suggestions->addRow(m_acceptWithTab);
    suggestions->addRow(SettingsForm::caption(
        QStringLiteral("When off, Tab always goes to the shell for completion and only → accepts."), suggestionsGroup));

    QFormLayout* documentation = nullptr;
    layout->addWidget(SettingsForm::section(QStringLiteral("Command Documentation"), this, &documentation));
    m_documentation->setObjectName(QStringLiteral("settings-documentation-toggle"));
    documentation->addRow(m_documentation);
    m_autoShow->setObjectName(QStringLiteral("settings-documentation-auto-show"));
    documentation->addRow(m_autoShow);
    m_displayMode->setObjectName(QStringLiteral("settings-documentation-display-mode"));
    m_displayMode->addItem(QStringLiteral("Floating Panel"), static_cast<int>(ManPageDisplayMode::popover));
    m_displayMode->addItem(QStringLiteral("Inspector"), static_cast<int>(ManPageDisplayMode::sidePanel));
    documentation->addRow(QStringLiteral("Display mode"), m_displayMode);

    // The dictation feature's rows go here.
    QFormLayout* dictation = nullptr;
    m_dictationGroup = SettingsForm::section(QStringLiteral("Voice Dictation"), this, &dictation);
    m_dictationSection = new QWidget(m_dictationGroup);
    m_dictationSection->setObjectName(QStringLiteral("settings-dictation-section"));
    auto* dictationLayout = new QVBoxLayout(m_dictationSection);
    dictationLayout->setContentsMargins(0, 0, 0, 0);
    dictation->addRow(m_dictationSection);
    dictation->addRow(SettingsForm::caption(
        QStringLiteral("Dictation runs on this computer. No audio or transcript leaves it."), m_dictationGroup));
    m_dictationGroup->hide();
    layout->addWidget(m_dictationGroup);
    layout->addStretch(1);

    if (m_autocomplete) {
        connect(m_suggestions, &QCheckBox::toggled, m_autocomplete, &AutocompleteEngine::setEnabled);
        connect(m_acceptWithTab, &QCheckBox::toggled, this, [this](bool on) {
            m_autocomplete->setAcceptsWithTab(on);
            m_defaults->setBool(AutocompleteEngine::acceptsWithTabDefaultsKey, on);
        });
        connect(m_autocomplete, &AutocompleteEngine::isEnabledChanged, this, &AssistanceSettingsTab::sync);
        connect(m_autocomplete, &AutocompleteEngine::acceptsWithTabChanged, this, &AssistanceSettingsTab::sync);
    }
    if (m_manPages) {
        // The service stores these switches itself and closes the panel when switched off.
        connect(m_documentation, &QCheckBox::toggled, m_manPages, &ManPageService::setEnabled);
        connect(m_autoShow, &QCheckBox::toggled, m_manPages, &ManPageService::setAutoShowEnabled);
        connect(m_displayMode, &QComboBox::activated, this, [this] {
            m_manPages->setDisplayMode(static_cast<ManPageDisplayMode>(m_displayMode->currentData().toInt()));
        });
        connect(m_manPages, &ManPageService::isEnabledChanged, this, &AssistanceSettingsTab::sync);
        connect(m_manPages, &ManPageService::autoShowEnabledChanged, this, &AssistanceSettingsTab::sync);
        connect(m_manPages, &ManPageService::displayModeChanged, this, &AssistanceSettingsTab::sync);
    }
    sync();
}

AssistanceSettingsTab::~AssistanceSettingsTab() = default;

void AssistanceSettingsTab::setDictationRows(QWidget* rows)
{
    m_dictationSection->layout()->addWidget(rows);
    m_dictationGroup->show();
}

void AssistanceSettingsTab::sync()
{
    const bool suggestionsOn = m_autocomplete && m_autocomplete->isEnabled();
    setChecked(m_suggestions, suggestionsOn);
    setChecked(m_acceptWithTab, m_autocomplete && m_autocomplete->acceptsWithTab());
    m_suggestions->setEnabled(m_autocomplete);
    m_acceptWithTab->setEnabled(suggestionsOn);
    const bool documentationOn = m_manPages && m_manPages->isEnabled();
    setChecked(m_documentation, documentationOn);
    setChecked(m_autoShow, m_manPages && m_manPages->autoShowEnabled());
    m_documentation->setEnabled(m_manPages);
    m_autoShow->setEnabled(documentationOn);
    m_displayMode->setEnabled(documentationOn);
    if (m_manPages) {
        const QSignalBlocker blocker(m_displayMode);
        m_displayMode->setCurrentIndex(m_displayMode->findData(static_cast<int>(m_manPages->displayMode())));
    }
}
