#include "Views/Dictation/DictationSettingsSection.h"

#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Services/CustomShortcutStore.h"
#include "Services/DictationService.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Settings/SettingsForm.h"
#include "Views/Settings/ShortcutRecorderField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>

namespace {

const QString hotkeyHelp = QStringLiteral(
    "Press the hotkey to start dictating; press again to stop. Recognised commands are inserted at the prompt as "
    "keystrokes and run only when you press Enter.");

QFont captionFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

// The 24 segments of the input level meter.
class DictationSettingsSection::LevelMeter final : public QWidget {
public:
    explicit LevelMeter(DictationService* dictation, QWidget* parent)
        : QWidget(parent)
        , m_dictation(dictation)
    {
        setObjectName(QStringLiteral("dictation-level-meter"));
        setAccessibleName(QStringLiteral("Input level"));
        setMinimumSize(160, 10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {240, 10}; }

    void refresh()
    {
        const float level = m_dictation ? m_dictation->inputLevel() : 0.0f;
        setAccessibleDescription(QStringLiteral("%1 percent").arg(qRound(std::clamp(level, 0.0f, 1.0f) * 100)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const ChromePalette& chrome = ChromePalette::current();
        const int lit = litSegments(m_dictation ? m_dictation->inputLevel() : 0.0f);
        const qreal gap = 2;
        const qreal width = (qreal(this->width()) - gap * (meterSegments - 1)) / meterSegments;
        for (int i = 0; i < meterSegments; ++i) {
            painter.setBrush(i < lit ? chrome.accent() : chrome.tertiaryText());
            painter.drawRoundedRect(QRectF(i * (width + gap), (height() - 10) / 2.0, width, 10), 1, 1);
        }
    }

private:
    QPointer<DictationService> m_dictation;
};

// A line in the caption font that wraps: a warning in the warning colour, alone or after a
// warning triangle, or good news after a check mark. Its text is plain (outside text is shown
// escaped).
class DictationSettingsSection::Note final : public QWidget {
public:
    enum class Kind { warningText, available, warning };

    Note(const QString& objectName, QWidget* parent)
        : QWidget(parent)
        , m_icon(new QLabel(this))
        , m_text(new ChromeLabel(captionFont(*parent), &ChromePalette::secondaryText, 6, this))
    {
        setObjectName(objectName);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        row->addWidget(m_text, 1);
        m_icon->hide();
    }

    void show(const QString& text, Kind kind)
    {
        m_text->setText(text);
        m_text->setColorRole(kind == Kind::available ? &ChromePalette::secondaryText : &ChromePalette::warning);
        // The UI-state snapshot reads a widget's "text".
        setProperty("text", text);
        m_icon->setVisible(kind != Kind::warningText);
        if (kind != Kind::warningText) {
            const QStyle::StandardPixmap symbol =
                kind == Kind::warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_DialogApplyButton;
            const int size = QFontMetrics(captionFont(*this)).height();
            m_icon->setPixmap(style()->standardIcon(symbol).pixmap(size, size));
        }
        setVisible(true);
    }

    QString text() const { return m_text->text(); }

private:
    QLabel* m_icon;
    ChromeLabel* m_text;
};

DictationSettingsSection::DictationSettingsSection(DictationService* dictation, AudioInputDeviceMonitor* devices,
                                                   CustomShortcutStore* shortcuts, QWidget* parent)
    : QWidget(parent)
    , m_dictation(dictation)
    , m_usesSharedDevices(!devices)
    , m_shortcuts(shortcuts)
{
    setObjectName(QStringLiteral("dictation-settings-rows"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_enabled = new QCheckBox(QStringLiteral("Show voice dictation controls"), this);
    m_enabled->setObjectName(QStringLiteral("voice-dictation-toggle"));
    form->addRow(m_enabled);
    form->addRow(SettingsForm::caption(
        QStringLiteral("Hides the toolbar microphone and disables the dictation hotkey when this is off."), this));

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("dictation-microphone-picker"));
    form->addRow(QStringLiteral("Microphone"), m_picker);
    m_missingDevice = new Note(QStringLiteral("dictation-microphone-missing"), this);
    form->addRow(m_missingDevice);

    auto* meterRow = new QHBoxLayout();
    meterRow->setSpacing(12);
    m_meter = new LevelMeter(dictation, this);
    meterRow->addWidget(m_meter, 1);
    m_testButton = new QPushButton(this);
    m_testButton->setObjectName(QStringLiteral("dictation-test-microphone-button"));
    meterRow->addWidget(m_testButton);
    form->addRow(QStringLiteral("Input level"), meterRow);

    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("dictation-language-picker"));
    form->addRow(QStringLiteral("Language"), m_languages);
    m_availability = new Note(QStringLiteral("dictation-language-availability"), this);
    form->addRow(m_availability);

    m_formatting = new QCheckBox(QStringLiteral("Format speech as shell commands"), this);
    m_formatting->setObjectName(QStringLiteral("dictation-shell-formatting-toggle"));
    form->addRow(m_formatting);
    form->addRow(SettingsForm::caption(QStringLiteral("Lowercases, removes sentence punctuation, and turns \"dash\", "
                                                      "\"dot\", \"slash\" and \"pipe\" into symbols."),
                                       this));

    m_hotkey = new ShortcutRecorderField(this);
    m_hotkey->setObjectName(QStringLiteral("dictation-hotkey-recorder"));
    m_hotkey->setFixedSize(120, 28);
    auto* hotkeyRow = new QHBoxLayout();
    hotkeyRow->addWidget(new QLabel(QStringLiteral("Hotkey"), this));
    hotkeyRow->addStretch(1);
    hotkeyRow->addWidget(m_hotkey, 0, Qt::AlignVCenter);
    form->addRow(hotkeyRow);
    m_hotkeyRefusal = new Note(QStringLiteral("dictation-hotkey-refusal"), this);
    m_hotkeyRefusal->hide();
    form->addRow(m_hotkeyRefusal);

    m_message = new Note(QStringLiteral("dictation-status-message"), this);
    form->addRow(m_message);
    form->addRow(SettingsForm::caption(hotkeyHelp, this, QStringLiteral("dictation-hotkey-help")));

    if (dictation) {
        connect(m_enabled, &QCheckBox::toggled, dictation, &DictationService::setEnabled);
        connect(m_formatting, &QCheckBox::toggled, dictation, &DictationService::setShellFormattingEnabled);
        connect(m_languages, &QComboBox::activated, this, [this](int index) {
            if (m_dictation && index >= 0)
                m_dictation->setLocaleIdentifier(m_languages->itemData(index).toString());
        });
        connect(m_hotkey, &ShortcutRecorderField::chordRecorded, this, &DictationSettingsSection::recordHotkey);
        connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (m_rebuilding || !m_dictation || index < 0)
                return;
            const QVariant uid = m_picker->itemData(index);
            m_dictation->setPreferredInputDeviceUID(uid.isNull() ? std::nullopt
                                                                  : std::optional<QString>(uid.toString()));
        });
        connect(m_testButton, &QPushButton::clicked, this, [this] {
            if (!m_dictation)
                return;
            if (m_dictation->isMonitoringLevel())
                m_dictation->stopLevelMonitor();
            else
                m_dictation->startLevelMonitor();
        });
        connect(dictation, &DictationService::enabledChanged, this, &DictationSettingsSection::refreshSwitches);
        connect(dictation, &DictationService::shellFormattingEnabledChanged, this,
                &DictationSettingsSection::refreshSwitches);
        connect(dictation, &DictationService::hotkeyChanged, this, &DictationSettingsSection::refreshSwitches);
        connect(dictation, &DictationService::localeIdentifierChanged, this, &DictationSettingsSection::rebuildLanguages);
        connect(dictation, &DictationService::supportsOnDeviceRecognitionChanged, this,
                &DictationSettingsSection::refreshAvailability);
        connect(dictation, &DictationService::preferredInputDeviceUIDChanged, this, &DictationSettingsSection::rebuildPicker);
        connect(dictation, &DictationService::isPreferredDeviceConnectedChanged, this,
                &DictationSettingsSection::refreshDevice);
        connect(dictation, &DictationService::inputLevelChanged, m_meter, [this] { m_meter->refresh(); });
        connect(dictation, &DictationService::isMonitoringLevelChanged, this, &DictationSettingsSection::refreshTest);
        connect(dictation, &DictationService::isRecordingChanged, this, &DictationSettingsSection::refreshTest);
        connect(dictation, &DictationService::statusMessageChanged, this, &DictationSettingsSection::refreshMessage);
    }
    if (devices)
        watchDevices(devices);
    rebuildPicker();
    rebuildLanguages();
    refreshSwitches();
    refreshDevice();
    refreshAvailability();
    refreshTest();
    refreshMessage();
    m_meter->refresh();
}

DictationSettingsSection::~DictationSettingsSection()
{
    if (m_dictation)
        m_dictation->stopLevelMonitor();
}

int DictationSettingsSection::litSegments(float level)
{
    if (level >= 1.0f)
        return meterSegments;
    return int(std::lround(double(std::max(level, 0.0f)) * meterSegments));
}

QString DictationSettingsSection::systemDefaultLabel(const AudioInputDeviceMonitor& devices)
{
    if (const std::optional<QString> uid = devices.defaultDeviceUID()) {
        if (const std::optional<AudioInputDevice> device = devices.device(*uid))
            return QStringLiteral("System Default (%1)").arg(device->name);
    }
    return QStringLiteral("System Default");
}

void DictationSettingsSection::watchDevices(AudioInputDeviceMonitor* devices)
{
    m_devices = devices;
    connect(devices, &AudioInputDeviceMonitor::devicesChanged, this, &DictationSettingsSection::rebuildPicker);
    connect(devices, &AudioInputDeviceMonitor::defaultDeviceUIDChanged, this, &DictationSettingsSection::rebuildPicker);
}

void DictationSettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_usesSharedDevices && !m_devices) {
        watchDevices(&AudioInputDeviceMonitor::shared());
        rebuildPicker();
    }
    if (m_devices)
        m_devices->refresh();
    if (m_dictation)
        m_dictation->refreshAuthorization();
}

void DictationSettingsSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_dictation)
        m_dictation->stopLevelMonitor();
}

void DictationSettingsSection::rebuildPicker()
{
    m_rebuilding = true;
    m_picker->clear();
    if (m_devices) {
        // Device names come from the sound server: shown escaped like any outside text.
        m_picker->addItem(ChromeLabel::displayedText(systemDefaultLabel(*m_devices)), QVariant());
        for (const AudioInputDevice& device : m_devices->devices())
            m_picker->addItem(ChromeLabel::displayedText(device.name), device.uid);
    }
    const std::optional<QString> chosen = m_dictation ? m_dictation->preferredInputDeviceUID() : std::nullopt;
    int selected = 0;
    if (chosen) {
        selected = m_picker->findData(*chosen);
        if (selected < 0) {
            // The chosen microphone is away: keep showing it under its remembered name.
            m_picker->addItem(ChromeLabel::displayedText(m_dictation->preferredInputDeviceName().value_or(*chosen)), *chosen);
            selected = m_picker->count() - 1;
        }
    }
    m_picker->setCurrentIndex(selected);
    m_rebuilding = false;
    refreshDevice();
}

void DictationSettingsSection::rebuildLanguages()
{
    const QSignalBlocker blocker(m_languages);
    m_languages->clear();
    if (!m_dictation)
        return;
    for (const QString& identifier : m_dictation->availableLocales())
        m_languages->addItem(DictationService::languageName(identifier), identifier);
    const QString chosen = m_dictation->localeIdentifier();
    int selected = m_languages->findData(chosen);
    if (selected < 0) {
        // A language whose model is not installed (any more) stays shown while it is chosen;
        // the availability line says that dictation stays off for it.
        m_languages->addItem(DictationService::languageName(chosen), chosen);
        selected = m_languages->count() - 1;
    }
    m_languages->setCurrentIndex(selected);
    refreshAvailability();
}

void DictationSettingsSection::refreshSwitches()
{
    const QSignalBlocker enabledBlocker(m_enabled);
    const QSignalBlocker formattingBlocker(m_formatting);
    m_enabled->setChecked(m_dictation && m_dictation->enabled());
    m_formatting->setChecked(m_dictation && m_dictation->shellFormattingEnabled());
    m_enabled->setEnabled(m_dictation);
    m_formatting->setEnabled(m_dictation);
    m_hotkey->setChord(m_dictation ? m_dictation->hotkey() : std::nullopt);
}

void DictationSettingsSection::refreshDevice()
{
    if (!m_dictation || m_dictation->isPreferredDeviceConnected()) {
        m_missingDevice->hide();
        return;
    }
    // The name is the sound server's: shown escaped.
    m_missingDevice->show(m_dictation->preferredInputDeviceName().value_or(QStringLiteral("That microphone"))
                              + QStringLiteral(" isn't connected \u2014 using the system default."),
                          Note::Kind::warningText);
}

void DictationSettingsSection::refreshAvailability()
{
    if (m_dictation && m_dictation->supportsOnDeviceRecognition())
        m_availability->show(QStringLiteral("On-device recognition available"), Note::Kind::available);
    else
        m_availability->show(QStringLiteral("Not available on-device for this language \u2014 dictation stays off for it"),
                             Note::Kind::warning);
}

void DictationSettingsSection::refreshTest()
{
    const bool monitoring = m_dictation && m_dictation->isMonitoringLevel();
    m_testButton->setText(monitoring ? QStringLiteral("Stop Test") : QStringLiteral("Test Microphone"));
    m_testButton->setEnabled(m_dictation && !m_dictation->isRecording());
}

void DictationSettingsSection::refreshMessage()
{
    const std::optional<QString> message = m_dictation ? m_dictation->statusMessage() : std::nullopt;
    if (message)
        m_message->show(*message, Note::Kind::warning);
    else
        m_message->hide();
}

void DictationSettingsSection::recordHotkey()
{
    if (!m_dictation)
        return;
    const std::optional<ShortcutChord> chord = m_hotkey->chord();
    QList<ShortcutChord> taken;
    if (m_shortcuts) {
        for (const CustomShortcut& shortcut : m_shortcuts->shortcuts()) {
            if (shortcut.chord)
                taken.append(*shortcut.chord);
        }
    }
    if (chord) {
        if (const std::optional<ShortcutStoreError> refusal = DictationService::hotkeyRefusal(*chord, taken)) {
            // The field goes back to the hotkey in force.
            m_hotkey->setChord(m_dictation->hotkey());
            m_hotkeyRefusal->show(ShortcutStoreErrors::errorDescription(*refusal), Note::Kind::warning);
            return;
        }
    }
    m_hotkeyRefusal->hide();
    m_dictation->setHotkey(chord);
}
