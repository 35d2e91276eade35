#include "App/AppState.h"

#include "App/PowerAwareDefaultsMigration.h"
#include "Platform/Clock.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "Platform/UserDefaults.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/PowerSourceMonitor.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SystemMetricsSampler.h"
#include "Services/SystemPowerSource.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The user-defaults keys are the property names.
const QString appearanceModeKey = QStringLiteral("appearanceMode");
const QString terminalFontChoiceKey = QStringLiteral("terminalFontChoice");
const QString terminalFontSizeKey = QStringLiteral("terminalFontSize");
const QString terminalRendererModeKey = QStringLiteral("terminalRendererMode");
const QString terminalFrameRatePolicyKey = QStringLiteral("terminalFrameRatePolicy");
const QString terminalAllowsClipboardWriteKey = QStringLiteral("terminalAllowsClipboardWrite");
const QString terminalBackgroundOpacityKey = QStringLiteral("terminalBackgroundOpacity");
const QString windowMaterialKey = QStringLiteral("windowMaterial");
const QString ambientReflectionIntensityKey = QStringLiteral("ambientReflectionIntensity");
const QString ambientReflectionModeKey = QStringLiteral("ambientReflectionMode");
const QString sidebarFontSizeKey = QStringLiteral("sidebarFontSize");
const QString samplingSpeedKey = QStringLiteral("samplingSpeed");

// Two numbers are the same setting when equal, or both NaN (so assigning NaN twice is no change).
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// `value` within lower...upper; NaN gives `lower`.
double clampedOrLower(double value, double lower, double upper)
{
    if (std::isnan(value))
        return lower;
    return std::clamp(value, lower, upper);
}

template <typename E>
E readChoice(const UserDefaults& defaults, const QString& key, E fallback)
{
    const std::optional<QString> stored = defaults.stringValue(key);
    if (!stored)
        return fallback;
    return fromRawValue<E>(*stored).value_or(fallback);
}

// A size: a stored number above 0 clamped to lower...upper; anything else gives the default.
qreal readSize(const UserDefaults& defaults, const QString& key, qreal fallback, qreal lower, qreal upper)
{
    const double stored = defaults.doubleValue(key).value_or(0);
    if (!(stored > 0))
        return fallback;
    return std::clamp(stored, lower, upper);
}

// A fraction: a stored number (else the default) clamped to lower...upper, NaN giving `lower`.
double readFraction(const UserDefaults& defaults, const QString& key, double fallback, double lower, double upper)
{
    return clampedOrLower(defaults.doubleValue(key).value_or(fallback), lower, upper);
}

template <typename E>
void writeChoice(UserDefaults& defaults, const QString& key, E value)
{
    defaults.setString(key, rawValue(value));
}

bool sameAppearance(const TerminalAppearance& a, const TerminalAppearance& b)
{
    return sameNumber(a.backgroundOpacity, b.backgroundOpacity) && a.material == b.material
        && a.isBackdropEnabled == b.isBackdropEnabled;
}

} // namespace

AppState::AppState(QObject* parent)
    : AppState(Dependencies(), parent)
{
}

AppState::AppState(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_defaults(dependencies.defaults ? dependencies.defaults : &UserDefaults::standard())
    , m_fonts(dependencies.fonts ? std::move(*dependencies.fonts) : TerminalFontChoice::Catalog::system())
    , m_accessibility(dependencies.accessibility ? dependencies.accessibility : &AccessibilityPreferences::shared())
    , m_folderAccess(dependencies.folderAccess ? dependencies.folderAccess : &SandboxFolderAccess::shared())
    , m_clock(dependencies.clock ? dependencies.clock : &Clock::system())
{
    PowerAwareDefaultsMigration::run(*m_defaults, terminalRendererModeKey, terminalFrameRatePolicyKey);

    std::unique_ptr<PowerSource> source = std::move(dependencies.powerSource);
    if (!source)
        source = std::make_unique<SystemPowerSource>();
    const PowerState initial = source->readState();
    m_powerSource = std::make_unique<PowerSourceMonitor>(initial, std::move(source));
    m_powerSource->startObservingPowerSource();
    m_powerSource->startObservingLowPowerMode();
    m_powerState = m_powerSource->state();

    readSettings();

    SessionStore::Options options;
    options.terminalFontChoice = m_terminalFontChoice;
    options.terminalFontSize = m_terminalFontSize;
    options.terminalRendererMode = effectiveRendererMode();
    options.terminalFrameRatePolicy = effectiveFrameRatePolicy();
    options.terminalAllowsClipboardWrite = m_terminalAllowsClipboardWrite;
    options.clock = m_clock;
    options.defaults = m_defaults;
    options.isLowPowerModeEnabled = [monitor = QPointer<PowerSourceMonitor>(m_powerSource.get())] {
        return monitor && monitor->state().isLowPowerModeEnabled;
    };
    StoreFactory storeFactory = std::move(dependencies.storeFactory);
    if (!storeFactory)
        storeFactory = [](SessionStore::Options options) { return std::make_unique<SessionStore>(std::move(options)); };
    m_sessionStore = storeFactory(std::move(options));
    Q_ASSERT(m_sessionStore);

    m_metricsSampler = std::make_unique<SystemMetricsSampler>();
    m_samplingSpeed = readChoice(*m_defaults, samplingSpeedKey, UpdateSpeed::normal);
    m_announced = derived();

    // Both subscriptions deliver the current value at once, then every change.
    connect(m_accessibility, &AccessibilityPreferences::reduceTransparencyChanged, this,
            &AppState::reduceTransparencyDelivered);
    reduceTransparencyDelivered(m_accessibility->reduceTransparency());
    connect(m_powerSource.get(), &PowerSourceMonitor::stateChanged, this, &AppState::powerStateDelivered);
    powerStateDelivered(m_powerSource->state());

    pushAppearanceAndAmbientSampling();
}

AppState::~AppState()
{
    // The store's controllers go before the monitor they ask about the power-saving mode.
    m_sessionStore.reset();
}

void AppState::readSettings()
{
    const UserDefaults& defaults = *m_defaults;
    m_appearanceMode = readChoice(defaults, appearanceModeKey, AppearanceMode::system);
    m_terminalFontChoice = TerminalFontChoice::fromRawValue(defaults.stringValue(terminalFontChoiceKey).value_or(QString()),
                                                            m_fonts)
                               .value_or(TerminalFontChoice::systemMonospaced);
    m_terminalFontSize = readSize(defaults, terminalFontSizeKey, defaultTerminalFontSize, minimumTerminalFontSize,
                                  maximumTerminalFontSize);
    m_terminalRendererMode = readChoice(defaults, terminalRendererModeKey, TerminalRendererMode::automatic);
    m_terminalFrameRatePolicy = readChoice(defaults, terminalFrameRatePolicyKey, TerminalFrameRatePolicy::automatic);
    m_terminalAllowsClipboardWrite = defaults.boolValue(terminalAllowsClipboardWriteKey).value_or(false);
    m_terminalBackgroundOpacity = readFraction(defaults, terminalBackgroundOpacityKey, defaultTerminalBackgroundOpacity,
                                               minimumTerminalBackgroundOpacity, 1);
    m_windowMaterial = readChoice(defaults, windowMaterialKey, WindowMaterial::underWindow);
    m_ambientReflectionIntensity =
        readFraction(defaults, ambientReflectionIntensityKey, defaultAmbientReflectionIntensity, 0, 1);
    m_ambientReflectionMode = readChoice(defaults, ambientReflectionModeKey, AmbientReflectionMode::automatic);
    m_sidebarFontSize = readSize(defaults, sidebarFontSizeKey, defaultSidebarFontSize, minimumSidebarFontSize,
                                 maximumSidebarFontSize);
}

// Derived values.

TerminalRendererMode AppState::effectiveRendererMode() const
{
    if (m_terminalRendererMode != TerminalRendererMode::automatic)
        return m_terminalRendererMode;
    // A GPU means hardware OpenGL: with a software rasteriser alone, the CPU draws for less.
    return m_powerState.isOnFullPower() && TerminalGpuSurface::isAvailable() ? TerminalRendererMode::metal
                                                                             : TerminalRendererMode::cpu;
}

TerminalFrameRatePolicy AppState::effectiveFrameRatePolicy() const
{
    if (m_terminalFrameRatePolicy != TerminalFrameRatePolicy::automatic)
        return m_terminalFrameRatePolicy;
    return m_powerState.isOnFullPower() ? TerminalFrameRatePolicy::matchDisplay : TerminalFrameRatePolicy::cap60;
}

double AppState::effectiveAmbientReflectionIntensity() const
{
    if (m_accessibility->reduceTransparency())
        return 0;
    switch (m_ambientReflectionMode) {
    case AmbientReflectionMode::off:
        return 0;
    case AmbientReflectionMode::automatic:
        if (!m_powerState.isOnFullPower())
            return 0;
        break;
    case AmbientReflectionMode::always:
        break;
    }
    return clampedOrLower(m_ambientReflectionIntensity, 0, 1);
}

TerminalAppearance AppState::terminalAppearance() const
{
    if (m_accessibility->reduceTransparency())
        return TerminalAppearance{1.0, m_windowMaterial, false};
    return TerminalAppearance{m_terminalBackgroundOpacity, m_windowMaterial, true};
}

AppState::Derived AppState::derived() const
{
    return Derived{effectiveRendererMode(), effectiveFrameRatePolicy(), effectiveAmbientReflectionIntensity(),
                   terminalAppearance()};
}

void AppState::announceDerivedChanges()
{
    const Derived now = derived();
    const std::optional<Derived> before = std::exchange(m_announced, now);
    if (!before)
        return;
    if (before->renderer != now.renderer)
        Q_EMIT effectiveRendererModeChanged();
    if (before->frameRate != now.frameRate)
        Q_EMIT effectiveFrameRatePolicyChanged();
    if (!sameNumber(before->intensity, now.intensity))
        Q_EMIT effectiveAmbientReflectionIntensityChanged();
    if (!sameAppearance(before->appearance, now.appearance))
        Q_EMIT terminalAppearanceChanged();
}

// Pushes into the store.

void AppState::pushAppearanceAndAmbientSampling()
{
    m_sessionStore->updateTerminalAppearance(terminalAppearance());
    m_sessionStore->updateAmbientSampling(effectiveAmbientReflectionIntensity() > 0);
}

void AppState::applySamplingSpeed()
{
    m_metricsSampler->start(updateSpeedInterval(m_samplingSpeed).value_or(1.0));
}

// Subscriptions.

void AppState::reduceTransparencyDelivered(bool reduceTransparency)
{
    if (m_reduceTransparency == reduceTransparency)
        return;
    m_reduceTransparency = reduceTransparency;
    announceDerivedChanges();
    pushAppearanceAndAmbientSampling();
}

void AppState::powerStateDelivered(const PowerState& state)
{
    if (state == m_powerState)
        return;
    const TerminalRendererMode rendererBefore = effectiveRendererMode();
    m_powerState = state;
    Q_EMIT powerStateChanged();
    announceDerivedChanges();
    const TerminalRendererMode renderer = effectiveRendererMode();
    if (renderer != rendererBefore)
        m_sessionStore->updateTerminalRendererMode(renderer);
    m_sessionStore->updateTerminalFrameRate(effectiveFrameRatePolicy());
    m_sessionStore->updateAmbientSampling(effectiveAmbientReflectionIntensity() > 0);
}

// Stored settings.

void AppState::setAppearanceMode(AppearanceMode mode)
{
    if (std::exchange(m_appearanceMode, mode) != mode)
        Q_EMIT appearanceModeChanged();
    writeChoice(*m_defaults, appearanceModeKey, mode);
}

void AppState::setTerminalFontChoice(TerminalFontChoice choice)
{
    if (std::exchange(m_terminalFontChoice, choice) != choice)
        Q_EMIT terminalFontChoiceChanged();
    m_defaults->setString(terminalFontChoiceKey, choice.rawValue());
    m_sessionStore->updateTerminalFont(m_terminalFontChoice, m_terminalFontSize);
}

void AppState::setTerminalFontSize(qreal size)
{
    if (!sameNumber(std::exchange(m_terminalFontSize, size), size))
        Q_EMIT terminalFontSizeChanged();
    m_defaults->setDouble(terminalFontSizeKey, size);
    m_sessionStore->updateTerminalFont(m_terminalFontChoice, m_terminalFontSize);
}

void AppState::setTerminalRendererMode(TerminalRendererMode mode)
{
    if (std::exchange(m_terminalRendererMode, mode) != mode)
        Q_EMIT terminalRendererModeChanged();
    writeChoice(*m_defaults, terminalRendererModeKey, mode);
    announceDerivedChanges();
    m_sessionStore->updateTerminalRendererMode(effectiveRendererMode());
}

void AppState::setTerminalFrameRatePolicy(TerminalFrameRatePolicy policy)
{
    if (std::exchange(m_terminalFrameRatePolicy, policy) != policy)
        Q_EMIT terminalFrameRatePolicyChanged();
    writeChoice(*m_defaults, terminalFrameRatePolicyKey, policy);
    announceDerivedChanges();
    m_sessionStore->updateTerminalFrameRate(effectiveFrameRatePolicy());
}

void AppState::setTerminalAllowsClipboardWrite(bool allowed)
{
    if (std::exchange(m_terminalAllowsClipboardWrite, allowed) != allowed)
        Q_EMIT terminalAllowsClipboardWriteChanged();
    m_defaults->setBool(terminalAllowsClipboardWriteKey, allowed);
    m_sessionStore->updateTerminalClipboardWrite(allowed);
}

void AppState::setSidebarFontSize(qreal size)
{
    if (!sameNumber(std::exchange(m_sidebarFontSize, size), size))
        Q_EMIT sidebarFontSizeChanged();
    m_defaults->setDouble(sidebarFontSizeKey, size);
}

void AppState::setSamplingSpeed(UpdateSpeed speed)
{
    if (std::exchange(m_samplingSpeed, speed) != speed)
        Q_EMIT samplingSpeedChanged();
    writeChoice(*m_defaults, samplingSpeedKey, speed);
    applySamplingSpeed();
}

void AppState::setTerminalBackgroundOpacity(double opacity)
{
    if (!sameNumber(std::exchange(m_terminalBackgroundOpacity, opacity), opacity))
        Q_EMIT terminalBackgroundOpacityChanged();
    m_defaults->setDouble(terminalBackgroundOpacityKey, opacity);
    announceDerivedChanges();
    m_sessionStore->updateTerminalAppearance(terminalAppearance());
}

void AppState::setWindowMaterial(WindowMaterial material)
{
    if (std::exchange(m_windowMaterial, material) != material)
        Q_EMIT windowMaterialChanged();
    writeChoice(*m_defaults, windowMaterialKey, material);
    announceDerivedChanges();
    m_sessionStore->updateTerminalAppearance(terminalAppearance());
}

void AppState::setAmbientReflectionIntensity(double intensity)
{
    if (!sameNumber(std::exchange(m_ambientReflectionIntensity, intensity), intensity))
        Q_EMIT ambientReflectionIntensityChanged();
    m_defaults->setDouble(ambientReflectionIntensityKey, intensity);
    announceDerivedChanges();
    m_sessionStore->updateAmbientSampling(effectiveAmbientReflectionIntensity() > 0);
}

void AppState::setAmbientReflectionMode(AmbientReflectionMode mode)
{
    if (std::exchange(m_ambientReflectionMode, mode) != mode)
        Q_EMIT ambientReflectionModeChanged();
    writeChoice(*m_defaults, ambientReflectionModeKey, mode);
    announceDerivedChanges();
    m_sessionStore->updateAmbientSampling(effectiveAmbientReflectionIntensity() > 0);
}

void AppState::increaseTerminalFontSize()
{
    setTerminalFontSize(clampedOrLower(m_terminalFontSize + 1, minimumTerminalFontSize, maximumTerminalFontSize));
}

void AppState::decreaseTerminalFontSize()
{
    setTerminalFontSize(clampedOrLower(m_terminalFontSize - 1, minimumTerminalFontSize, maximumTerminalFontSize));
}

void AppState::resetTerminalFontSize()
{
    setTerminalFontSize(defaultTerminalFontSize);
}

void AppState::increaseSidebarFontSize()
{
    setSidebarFontSize(clampedOrLower(m_sidebarFontSize + 1, minimumSidebarFontSize, maximumSidebarFontSize));
}

void AppState::decreaseSidebarFontSize()
{
    setSidebarFontSize(clampedOrLower(m_sidebarFontSize - 1, minimumSidebarFontSize, maximumSidebarFontSize));
}
