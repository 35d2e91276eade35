#include "Views/Settings/AppearanceSettingsTab.h"

#include "App/AppState.h"
#include "Services/AccessibilityPreferences.h"
#include "Views/Settings/SettingsForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString percent(double value, const QString& suffix)
{
    return QString::number(std::lround(value * 100)) + suffix;
}

template <typename E>
void selectData(QComboBox* box, E value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(static_cast<int>(value)));
}

QSlider* percentSlider(int minimum, QWidget* parent, const char* name)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum / 5, 20);  // in steps of 5%
    slider->setPageStep(2);
    return slider;
}

} // namespace

AppearanceSettingsTab::AppearanceSettingsTab(AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_theme(new QComboBox(this))
    , m_sidebarSizeLabel(new QLabel(this))
    , m_sidebarSize(new QSpinBox(this))
    , m_opacity(percentSlider(25, this, "settings-opacity"))
    , m_opacityCaption(nullptr)
    , m_reflection(new QComboBox(this))
    , m_strength(percentSlider(0, this, "settings-reflection-strength"))
    , m_strengthCaption(nullptr)
    , m_backdrop(new QComboBox(this))
    , m_reduceTransparencyNote(nullptr)
{
    setObjectName(QStringLiteral("settings-appearance-tab"));
    auto* layout = new QVBoxLayout(this);

    QFormLayout* general = nullptr;
    layout->addWidget(SettingsForm::section({}, this, &general));
    m_theme->setObjectName(QStringLiteral("settings-theme"));
    m_theme->addItem(QStringLiteral("System"), static_cast<int>(AppearanceMode::system));
    m_theme->addItem(QStringLiteral("Light"), static_cast<int>(AppearanceMode::light));
    m_theme->addItem(QStringLiteral("Dark"), static_cast<int>(AppearanceMode::dark));
    general->addRow(QStringLiteral("Theme"), m_theme);
    m_sidebarSizeLabel->setObjectName(QStringLiteral("settings-sidebar-text-size-label"));
    m_sidebarSize->setObjectName(QStringLiteral("settings-sidebar-text-size"));
    m_sidebarSize->setRange(static_cast<int>(AppState::minimumSidebarFontSize), static_cast<int>(AppState::maximumSidebarFontSize));
    general->addRow(m_sidebarSizeLabel, m_sidebarSize);

    QFormLayout* translucency = nullptr;
    QGroupBox* group = SettingsForm::section(QStringLiteral("Translucency"), this, &translucency);
    layout->addWidget(group);
    auto* background = new QWidget(group);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(4);
    m_opacity->setParent(background);
    m_opacity->setAccessibleName(QStringLiteral("Opacity"));
    backgroundLayout->addWidget(m_opacity);
    m_opacityCaption = SettingsForm::caption({}, background, QStringLiteral("settings-opacity-caption"));
    backgroundLayout->addWidget(m_opacityCaption);
    translucency->addRow(QStringLiteral("Background"), background);
    m_reflection->setObjectName(QStringLiteral("settings-reflection"));
    m_reflection->addItem(QStringLiteral("Automatic"), static_cast<int>(AmbientReflectionMode::automatic));
    m_reflection->addItem(QStringLiteral("Always On"), static_cast<int>(AmbientReflectionMode::always));
    m_reflection->addItem(QStringLiteral("Off"), static_cast<int>(AmbientReflectionMode::off));
    translucency->addRow(QStringLiteral("Reflection"), m_reflection);
    auto* strength = new QWidget(group);
    auto* strengthLayout = new QVBoxLayout(strength);
    strengthLayout->setContentsMargins(0, 0, 0, 0);
    strengthLayout->setSpacing(4);
    m_strength->setParent(strength);
    m_strength->setAccessibleName(QStringLiteral("Strength"));
    strengthLayout->addWidget(m_strength);
    m_strengthCaption = SettingsForm::caption({}, strength, QStringLiteral("settings-reflection-caption"));
    strengthLayout->addWidget(m_strengthCaption);
    translucency->addRow(QStringLiteral("Reflection Strength"), strength);
    m_backdrop->setObjectName(QStringLiteral("settings-backdrop"));
    m_backdrop->addItem(QStringLiteral("Standard"), static_cast<int>(WindowMaterial::underWindow));
    m_backdrop->addItem(QStringLiteral("Sidebar"), static_cast<int>(WindowMaterial::sidebar));
    m_backdrop->addItem(QStringLiteral("Light"), static_cast<int>(WindowMaterial::headerView));
    m_backdrop->addItem(QStringLiteral("Dark"), static_cast<int>(WindowMaterial::hudWindow));
    translucency->addRow(QStringLiteral("Backdrop"), m_backdrop);
    m_reduceTransparencyNote = SettingsForm::caption(opaqueWindowNote(), group, QStringLiteral("settings-reduce-transparency-note"));
    translucency->addRow(m_reduceTransparencyNote);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral("The backdrop blurs whatever is behind the window, and the sidebar always shows it. Opacity "
                       "controls how much of it the terminal itself lets through. Reflection washes the sidebar with "
                       "the colours currently on the terminal, brightest at the divider; Automatic shows it only while "
                       "the computer is on its power adapter."),
        this));
    layout->addStretch(1);

    if (m_appState) {
        connect(m_theme, &QComboBox::activated, this, [this] {
            m_appState->setAppearanceMode(static_cast<AppearanceMode>(m_theme->currentData().toInt()));
        });
        connect(m_sidebarSize, &QSpinBox::valueChanged, this, [this](int value) {
            if (static_cast<int>(m_appState->sidebarFontSize()) != value)
                m_appState->setSidebarFontSize(value);
        });
        connect(m_opacity, &QSlider::valueChanged, this, [this](int steps) {
            if (std::lround(m_appState->terminalBackgroundOpacity() * 20) != steps)
                m_appState->setTerminalBackgroundOpacity(steps * 0.05);
        });
        connect(m_reflection, &QComboBox::activated, this, [this] {
            m_appState->setAmbientReflectionMode(static_cast<AmbientReflectionMode>(m_reflection->currentData().toInt()));
        });
        connect(m_strength, &QSlider::valueChanged, this, [this](int steps) {
            if (std::lround(m_appState->ambientReflectionIntensity() * 20) != steps)
                m_appState->setAmbientReflectionIntensity(steps * 0.05);
        });
        connect(m_backdrop, &QComboBox::activated, this, [this] {
            m_appState->setWindowMaterial(static_cast<WindowMaterial>(m_backdrop->currentData().toInt()));
        });
        for (auto signal : {&AppState::appearanceModeChanged, &AppState::sidebarFontSizeChanged,
                            &AppState::terminalBackgroundOpacityChanged, &AppState::ambientReflectionModeChanged,
                            &AppState::ambientReflectionIntensityChanged, &AppState::windowMaterialChanged,
                            &AppState::powerStateChanged})
            connect(m_appState, signal, this, &AppearanceSettingsTab::sync);
        connect(&m_appState->accessibility(), &AccessibilityPreferences::reduceTransparencyChanged, this,
                &AppearanceSettingsTab::sync);
    }
    sync();
}

AppearanceSettingsTab::~AppearanceSettingsTab() = default;

QString AppearanceSettingsTab::opaqueWindowNote()
{
    return QStringLiteral("No compositor is running, so Quillora is drawing an opaque window.");
}

QString AppearanceSettingsTab::opacityDescription(bool reduceTransparency, double opacity)
{
    if (reduceTransparency)
        return QStringLiteral("Opaque — no compositor is running");
    if (opacity >= 0.999)
        return QStringLiteral("Opaque — sidebar still glass");
    return percent(opacity, QStringLiteral("% opaque"));
}

QString AppearanceSettingsTab::reflectionDescription(bool reduceTransparency, AmbientReflectionMode mode, double intensity,
                                                     const PowerState& power)
{
    const QString strength = percent(intensity, QStringLiteral("% strength"));
    if (reduceTransparency)
        return QStringLiteral("Off — no compositor is running");
    switch (mode) {
    case AmbientReflectionMode::always:
        return intensity > 0 ? strength : QStringLiteral("Off");
    case AmbientReflectionMode::off:
        return QStringLiteral("Off");
    case AmbientReflectionMode::automatic:
        break;
    }
    if (power.isOnFullPower()) {
        if (!(intensity > 0))
            return QStringLiteral("Automatic — off, strength is 0%");
        return QStringLiteral("Automatic — ") + strength + QStringLiteral(" while on power adapter");
    }
    return QStringLiteral("Automatic — off ")
        + (power.isOnExternalPower ? QStringLiteral("in power saver mode") : QStringLiteral("on battery"));
}

void AppearanceSettingsTab::sync()
{
    if (!m_appState)
        return;
    const bool reduce = m_appState->accessibility().reduceTransparency();
    selectData(m_theme, m_appState->appearanceMode());
    const qreal sidebar = m_appState->sidebarFontSize();
    const int whole = std::isfinite(sidebar) ? static_cast<int>(sidebar) : static_cast<int>(AppState::minimumSidebarFontSize);
    m_sidebarSizeLabel->setText(QStringLiteral("Sidebar Text Size: %1").arg(whole));
    {
        const QSignalBlocker blocker(m_sidebarSize);
        m_sidebarSize->setValue(whole);
    }
    {
        const QSignalBlocker blocker(m_opacity);
        m_opacity->setValue(static_cast<int>(std::lround(m_appState->terminalBackgroundOpacity() * 20)));
    }
    {
        const QSignalBlocker blocker(m_strength);
        m_strength->setValue(static_cast<int>(std::lround(m_appState->ambientReflectionIntensity() * 20)));
    }
    selectData(m_reflection, m_appState->ambientReflectionMode());
    selectData(m_backdrop, m_appState->windowMaterial());
    // Without a compositor nothing can show through the window: the translucency controls wait,
    // disabled, each saying why.
    const QString reason = reduce ? opaqueWindowNote() : QString();
    m_opacity->setEnabled(!reduce);
    m_reflection->setEnabled(!reduce);
    m_strength->setEnabled(!reduce && m_appState->ambientReflectionMode() != AmbientReflectionMode::off);
    m_backdrop->setEnabled(!reduce);
    for (QWidget* control : {static_cast<QWidget*>(m_opacity), static_cast<QWidget*>(m_reflection),
                             static_cast<QWidget*>(m_strength), static_cast<QWidget*>(m_backdrop)})
        control->setToolTip(reason);
    m_reduceTransparencyNote->setVisible(reduce);
    m_opacityCaption->setText(opacityDescription(reduce, m_appState->terminalBackgroundOpacity()));
    m_strengthCaption->setText(reflectionDescription(reduce, m_appState->ambientReflectionMode(),
                                                     m_appState->ambientReflectionIntensity(), m_appState->powerState()));
}
