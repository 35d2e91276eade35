#include "Views/Settings/TerminalSettingsTab.h"

#include "App/AppState.h"
#include "Platform/TerminalView/TerminalGpuProbe.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString powerClause(const PowerState& power)
{
    if (!power.isOnExternalPower)
        return QStringLiteral("on battery");
    if (power.isLowPowerModeEnabled)
        return QStringLiteral("in power saver mode");
    return QStringLiteral("while on power adapter");
}

template <typename E>
void selectData(QComboBox* box, E value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(static_cast<int>(value)));
}

} // namespace

TerminalSettingsTab::TerminalSettingsTab(AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_font(new QComboBox(this))
    , m_sizeLabel(new QLabel(this))
    , m_size(new QSpinBox(this))
    , m_clipboardWrite(new QCheckBox(QStringLiteral("Allow programs to set the clipboard"), this))
    , m_renderer(new QComboBox(this))
    , m_rendererCaption(nullptr)
    , m_frameRate(new QComboBox(this))
    , m_frameRateCaption(nullptr)
    , m_displayRate(nullptr)
{
    setObjectName(QStringLiteral("settings-terminal-tab"));
    auto* layout = new QVBoxLayout(this);

    QFormLayout* form = nullptr;
    layout->addWidget(SettingsForm::section({}, this, &form));
    m_font->setObjectName(QStringLiteral("settings-terminal-font"));
    // The system's fixed-width font, then every monospaced family installed (fontconfig).
    if (m_appState) {
        for (const TerminalFontChoice& choice : TerminalFontChoice::offered(m_appState->terminalFonts()))
            m_font->addItem(choice.title(), choice.rawValue());
    }
    form->addRow(QStringLiteral("Font"), m_font);
    m_sizeLabel->setObjectName(QStringLiteral("settings-terminal-text-size-label"));
    m_size->setObjectName(QStringLiteral("settings-terminal-text-size"));
    m_size->setRange(static_cast<int>(AppState::minimumTerminalFontSize), static_cast<int>(AppState::maximumTerminalFontSize));
    m_size->setSingleStep(1);
    form->addRow(m_sizeLabel, m_size);
    m_clipboardWrite->setObjectName(QStringLiteral("settings-terminal-clipboard-write"));
    form->addRow(m_clipboardWrite);
    form->addRow(SettingsForm::caption(
        QStringLiteral("Programs in the terminal, on remote hosts too, can then replace what you copied. They can never "
                       "read the clipboard."),
        this, QStringLiteral("settings-terminal-clipboard-caption")));

    QFormLayout* rendering = nullptr;
    QGroupBox* group = SettingsForm::section(QStringLiteral("Rendering"), this, &rendering);
    layout->addWidget(group);
    m_renderer->setObjectName(QStringLiteral("settings-terminal-renderer"));
    m_renderer->addItem(QStringLiteral("Automatic"), static_cast<int>(TerminalRendererMode::automatic));
    m_renderer->addItem(QStringLiteral("CPU"), static_cast<int>(TerminalRendererMode::cpu));
    m_renderer->addItem(QStringLiteral("GPU"), static_cast<int>(TerminalRendererMode::metal));
    rendering->addRow(QStringLiteral("Renderer"), m_renderer);
    m_rendererCaption = SettingsForm::caption({}, group, QStringLiteral("settings-terminal-renderer-caption"));
    rendering->addRow(m_rendererCaption);
    m_frameRate->setObjectName(QStringLiteral("settings-terminal-frame-rate"));
    m_frameRate->addItem(QStringLiteral("Automatic"), static_cast<int>(TerminalFrameRatePolicy::automatic));
    m_frameRate->addItem(QStringLiteral("Match Display"), static_cast<int>(TerminalFrameRatePolicy::matchDisplay));
    m_frameRate->addItem(QStringLiteral("60 fps"), static_cast<int>(TerminalFrameRatePolicy::cap60));
    m_frameRate->addItem(QStringLiteral("30 fps"), static_cast<int>(TerminalFrameRatePolicy::cap30));
    rendering->addRow(QStringLiteral("Frame Rate"), m_frameRate);
    m_frameRateCaption = SettingsForm::caption({}, group, QStringLiteral("settings-terminal-frame-rate-caption"));
    rendering->addRow(m_frameRateCaption);
    rendering->addRow(SettingsForm::caption(
        QStringLiteral("Automatic uses the GPU and your screen's full refresh rate while the computer is on its power "
                       "adapter, and the CPU at 60 fps on battery or in power saver mode. Match Display renders at "
                       "your screen's refresh rate and drops to 60 fps in power saver mode."),
        group));
    m_displayRate = SettingsForm::caption({}, group, QStringLiteral("settings-terminal-display-rate"));
    rendering->addRow(m_displayRate);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral("The GPU, where the computer has one, is used automatically for full-screen terminal apps "
                       "regardless of this setting."), this));
    layout->addStretch(1);

    if (m_appState) {
        connect(m_font, &QComboBox::activated, this, [this] {
            const std::optional<TerminalFontChoice> choice =
                TerminalFontChoice::fromRawValue(m_font->currentData().toString(), m_appState->terminalFonts());
            if (choice)
                m_appState->setTerminalFontChoice(*choice);
        });
        connect(m_size, &QSpinBox::valueChanged, this, [this](int value) {
            if (static_cast<int>(m_appState->terminalFontSize()) != value)
                m_appState->setTerminalFontSize(value);
        });
        connect(m_clipboardWrite, &QCheckBox::toggled, this, [this](bool on) {
            if (m_appState->terminalAllowsClipboardWrite() != on)
                m_appState->setTerminalAllowsClipboardWrite(on);
        });
        connect(m_renderer, &QComboBox::activated, this, [this] {
            m_appState->setTerminalRendererMode(static_cast<TerminalRendererMode>(m_renderer->currentData().toInt()));
        });
        connect(m_frameRate, &QComboBox::activated, this, [this] {
            m_appState->setTerminalFrameRatePolicy(static_cast<TerminalFrameRatePolicy>(m_frameRate->currentData().toInt()));
        });
        for (auto signal : {&AppState::terminalFontChoiceChanged, &AppState::terminalFontSizeChanged,
                            &AppState::terminalRendererModeChanged, &AppState::terminalFrameRatePolicyChanged,
                            &AppState::terminalAllowsClipboardWriteChanged, &AppState::powerStateChanged})
            connect(m_appState, signal, this, &TerminalSettingsTab::sync);
    }
    sync();
}

TerminalSettingsTab::~TerminalSettingsTab() = default;

QString TerminalSettingsTab::rendererAutomaticDescription(const PowerState& power, bool hasGpu)
{
    if (!hasGpu)
        return QStringLiteral("Automatic — CPU, as this computer has no GPU");
    return QStringLiteral("Automatic — ") + (power.isOnFullPower() ? QStringLiteral("GPU") : QStringLiteral("CPU"))
        + QLatin1Char(' ') + powerClause(power);
}

QString TerminalSettingsTab::rendererSoftwareDescription(const QString& renderer)
{
    return QStringLiteral("Without a GPU here, OpenGL runs in software (%1) and draws with the CPU.").arg(renderer);
}

QString TerminalSettingsTab::frameRateAutomaticDescription(const PowerState& power, int displayRate)
{
    if (power.isOnFullPower())
        return QStringLiteral("Automatic — matching the display (%1 Hz) while on power adapter").arg(displayRate);
    return QStringLiteral("Automatic — 60 fps ") + powerClause(power);
}

int TerminalSettingsTab::displayRate()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !(screen->refreshRate() > 0))
        return 60;
    return static_cast<int>(std::lround(screen->refreshRate()));
}

void TerminalSettingsTab::sync()
{
    if (!m_appState)
        return;
    {
        const QSignalBlocker blocker(m_font);
        m_font->setCurrentIndex(m_font->findData(m_appState->terminalFontChoice().rawValue()));
    }
    const qreal size = m_appState->terminalFontSize();
    const int whole = std::isfinite(size) ? static_cast<int>(size) : static_cast<int>(AppState::minimumTerminalFontSize);
    m_sizeLabel->setText(QStringLiteral("Text Size: %1").arg(whole));
    {
        const QSignalBlocker blocker(m_size);
        m_size->setValue(whole);
    }
    {
        const QSignalBlocker blocker(m_clipboardWrite);
        m_clipboardWrite->setChecked(m_appState->terminalAllowsClipboardWrite());
    }
    selectData(m_renderer, m_appState->terminalRendererMode());
    selectData(m_frameRate, m_appState->terminalFrameRatePolicy());
    const PowerState power = m_appState->powerState();
    const int rate = displayRate();
    // The GPU is asked about only where the answer shows.
    const TerminalRendererMode renderer = m_appState->terminalRendererMode();
    QString rendererCaption;
    if (renderer == TerminalRendererMode::automatic) {
        rendererCaption = rendererAutomaticDescription(power, !power.isOnFullPower() || TerminalGpuSurface::isAvailable());
    } else if (renderer == TerminalRendererMode::metal) {
        const TerminalGpuProbe::Result gpu = TerminalGpuProbe::result();
        if (gpu.kind == TerminalGpuProbe::Kind::Software)
            rendererCaption = rendererSoftwareDescription(gpu.renderer);
    }
    m_rendererCaption->setText(rendererCaption);
    m_rendererCaption->setVisible(!rendererCaption.isEmpty());
    m_frameRateCaption->setText(frameRateAutomaticDescription(power, rate));
    m_frameRateCaption->setVisible(m_appState->terminalFrameRatePolicy() == TerminalFrameRatePolicy::automatic);
    m_displayRate->setText(QStringLiteral("This display: %1 Hz").arg(rate));
}
