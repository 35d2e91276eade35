#include "Views/Dictation/DictationSettingsSection.h"

#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Services/DictationService.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <cmath>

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

DictationSettingsSection::DictationSettingsSection(DictationService* dictation, AudioInputDeviceMonitor* devices,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_dictation(dictation)
    , m_devices(devices)
{
    setObjectName(QStringLiteral("dictation-settings-rows"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);

    m_microphoneStatus = new ChromeLabel(this);
    m_microphoneStatus->setObjectName(QStringLiteral("dictation-permission-microphone"));
    form->addRow(QStringLiteral("Microphone access"), m_microphoneStatus);
    m_speechStatus = new ChromeLabel(this);
    m_speechStatus->setObjectName(QStringLiteral("dictation-permission-speech"));
    form->addRow(QStringLiteral("Speech recognition"), m_speechStatus);

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("dictation-microphone-picker"));
    form->addRow(QStringLiteral("Microphone"), m_picker);

    auto* meterRow = new QHBoxLayout();
    meterRow->setSpacing(12);
    m_meter = new LevelMeter(dictation, this);
    meterRow->addWidget(m_meter, 1);
    m_testButton = new QPushButton(this);
    m_testButton->setObjectName(QStringLiteral("dictation-test-microphone-button"));
    meterRow->addWidget(m_testButton);
    form->addRow(QStringLiteral("Input level"), meterRow);

    m_message = new ChromeLabel(this);
    m_message->setObjectName(QStringLiteral("dictation-status-message"));
    form->addRow(m_message);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_rebuilding || !m_dictation || index < 0)
            return;
        const QVariant uid = m_picker->itemData(index);
        m_dictation->setPreferredInputDeviceUID(uid.isNull() ? std::nullopt : std::optional<QString>(uid.toString()));
    });
    connect(m_testButton, &QPushButton::clicked, this, [this] {
        if (!m_dictation)
            return;
        if (m_dictation->isMonitoringLevel())
            m_dictation->stopLevelMonitor();
        else
            m_dictation->startLevelMonitor();
    });
    if (devices) {
        connect(devices, &AudioInputDeviceMonitor::devicesChanged, this, &DictationSettingsSection::rebuildPicker);
        connect(devices, &AudioInputDeviceMonitor::defaultDeviceUIDChanged, this, &DictationSettingsSection::rebuildPicker);
    }
    if (dictation) {
        connect(dictation, &DictationService::preferredInputDeviceUIDChanged, this, &DictationSettingsSection::rebuildPicker);
        connect(dictation, &DictationService::authorizationChanged, this, &DictationSettingsSection::refreshPermissions);
        connect(dictation, &DictationService::inputLevelChanged, m_meter, [this] { m_meter->refresh(); });
        connect(dictation, &DictationService::isMonitoringLevelChanged, this, &DictationSettingsSection::refreshTest);
        connect(dictation, &DictationService::isRecordingChanged, this, &DictationSettingsSection::refreshTest);
        connect(dictation, &DictationService::statusMessageChanged, this, &DictationSettingsSection::refreshMessage);
    }
    rebuildPicker();
    refreshPermissions();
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

QString DictationSettingsSection::grantText(int status)
{
    switch (DictationService::AuthorizationStatus(status)) {
    case DictationService::AuthorizationStatus::authorized:
        return QStringLiteral("Granted");
    case DictationService::AuthorizationStatus::denied:
        return QStringLiteral("Denied");
    case DictationService::AuthorizationStatus::notDetermined:
        return QStringLiteral("Not yet requested");
    case DictationService::AuthorizationStatus::restricted:
        return QStringLiteral("Restricted");
    }
    return {};
}

void DictationSettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
}

void DictationSettingsSection::refreshPermissions()
{
    if (!m_dictation)
        return;
    const auto show = [](ChromeLabel* label, DictationService::AuthorizationStatus status) {
        label->setText(grantText(int(status)));
        label->setColorRole(status == DictationService::AuthorizationStatus::denied ? &ChromePalette::warning
                                                                                      : &ChromePalette::secondaryText);
    };
    show(m_microphoneStatus, m_dictation->microphoneAuthorization());
    show(m_speechStatus, m_dictation->speechAuthorization());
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
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}
