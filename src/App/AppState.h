#pragma once

#include "App/PowerState.h"
#include "App/SettingsValues.h"
#include "App/TerminalAppearance.h"
#include "Services/SessionStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityPreferences;
class Clock;
class PowerSource;
class PowerSourceMonitor;
class SandboxFolderAccess;
class SystemMetricsSampler;
class UserDefaults;

// The application's settings hub and the owner of its long-lived services.
//
// It holds the app-wide display settings as observable properties, reads each once at start
// from the user defaults under its property name (with a default and a clamp; a missing key or
// a value of the wrong type gives the default), writes each back on every assignment (also when
// the value did not change, and as assigned, without clamping), and pushes every change that
// concerns the terminals into the session store.
//
// Three settings have an automatic choice that follows the power state: the renderer and the
// frame rate take their richer form (GPU, the display's rate) and the ambient reflection runs
// only on external power outside the power-saving mode; the renderer's needs a GPU besides. AppState resolves them before anything
// below it sees them and follows the power monitor live. Reduce Transparency is followed too: it
// makes the terminal background opaque, hides the window backdrop and stops the reflection.
//
// Start-up, in this order: the one-time power-aware defaults migration, the power state and
// its monitor, the settings, the session store (made with the font and the effective renderer
// and frame rate), the metrics sampler (not started: the main window starts it), then the
// subscriptions to Reduce Transparency and the power state, and the push of the appearance and
// the ambient sampling state into the store.
//
// Created once by the application and kept for the whole run; main thread only.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppearanceMode appearanceMode READ appearanceMode WRITE setAppearanceMode NOTIFY appearanceModeChanged)
    Q_PROPERTY(TerminalFontChoice terminalFontChoice READ terminalFontChoice WRITE setTerminalFontChoice NOTIFY terminalFontChoiceChanged)
    Q_PROPERTY(qreal terminalFontSize READ terminalFontSize WRITE setTerminalFontSize NOTIFY terminalFontSizeChanged)
    Q_PROPERTY(TerminalRendererMode terminalRendererMode READ terminalRendererMode WRITE setTerminalRendererMode NOTIFY terminalRendererModeChanged)
    Q_PROPERTY(TerminalFrameRatePolicy terminalFrameRatePolicy READ terminalFrameRatePolicy WRITE setTerminalFrameRatePolicy NOTIFY terminalFrameRatePolicyChanged)
    Q_PROPERTY(bool terminalAllowsClipboardWrite READ terminalAllowsClipboardWrite WRITE setTerminalAllowsClipboardWrite NOTIFY terminalAllowsClipboardWriteChanged)
    Q_PROPERTY(qreal sidebarFontSize READ sidebarFontSize WRITE setSidebarFontSize NOTIFY sidebarFontSizeChanged)
    Q_PROPERTY(UpdateSpeed samplingSpeed READ samplingSpeed WRITE setSamplingSpeed NOTIFY samplingSpeedChanged)
    Q_PROPERTY(double terminalBackgroundOpacity READ terminalBackgroundOpacity WRITE setTerminalBackgroundOpacity NOTIFY terminalBackgroundOpacityChanged)
    Q_PROPERTY(WindowMaterial windowMaterial READ windowMaterial WRITE setWindowMaterial NOTIFY windowMaterialChanged)
    Q_PROPERTY(double ambientReflectionIntensity READ ambientReflectionIntensity WRITE setAmbientReflectionIntensity NOTIFY ambientReflectionIntensityChanged)
    Q_PROPERTY(AmbientReflectionMode ambientReflectionMode READ ambientReflectionMode WRITE setAmbientReflectionMode NOTIFY ambientReflectionModeChanged)
    Q_PROPERTY(PowerState powerState READ powerState NOTIFY powerStateChanged)
    Q_PROPERTY(TerminalRendererMode effectiveRendererMode READ effectiveRendererMode NOTIFY effectiveRendererModeChanged)
    Q_PROPERTY(TerminalFrameRatePolicy effectiveFrameRatePolicy READ effectiveFrameRatePolicy NOTIFY effectiveFrameRatePolicyChanged)
    Q_PROPERTY(double effectiveAmbientReflectionIntensity READ effectiveAmbientReflectionIntensity NOTIFY effectiveAmbientReflectionIntensityChanged)
    Q_PROPERTY(TerminalAppearance terminalAppearance READ terminalAppearance NOTIFY terminalAppearanceChanged)

public:
    // Makes the session store from options in which AppState has set the terminal font, the
    // effective renderer and frame rate, the clock, the user defaults and the power-saving
    // test. The default makes the application's store: the store's own defaults for the rest
    // (TerminalProcessControllers running the shell integration that ships).
    using StoreFactory = std::function<std::unique_ptr<SessionStore>(SessionStore::Options options)>;

    // What AppState works with; each left out takes the application's own.
    struct Dependencies {
        UserDefaults* defaults = nullptr;                  // UserDefaults::standard()
        std::unique_ptr<PowerSource> powerSource;          // SystemPowerSource
        AccessibilityPreferences* accessibility = nullptr; // AccessibilityPreferences::shared()
        SandboxFolderAccess* folderAccess = nullptr;       // SandboxFolderAccess::shared()
        Clock* clock = nullptr;                            // Clock::system()
        StoreFactory storeFactory;                         // the application's SessionStore
        // The installed fonts a stored terminal font is read against (the system's).
        std::optional<TerminalFontChoice::Catalog> fonts;
    };

    // The defaults, ranges and user-defaults keys of the settings.
    static constexpr qreal defaultTerminalFontSize = 13;
    static constexpr qreal minimumTerminalFontSize = 10;
    static constexpr qreal maximumTerminalFontSize = 30;
    static constexpr qreal defaultSidebarFontSize = 12;
    static constexpr qreal minimumSidebarFontSize = 10;
    static constexpr qreal maximumSidebarFontSize = 18;
    static constexpr double defaultTerminalBackgroundOpacity = 0.85;
    static constexpr double minimumTerminalBackgroundOpacity = 0.25;
    static constexpr double defaultAmbientReflectionIntensity = 0.75;

    // The application's AppState: standard user defaults, the system's power source, the
    // shared accessibility preferences and folder access, and the application's session store.
    explicit AppState(QObject* parent = nullptr);
    explicit AppState(Dependencies dependencies, QObject* parent = nullptr);
    ~AppState() override;

    // Stored settings. Each setter stores the value, announces a real change, writes the user
    // defaults and pushes what the terminals need.

    AppearanceMode appearanceMode() const { return m_appearanceMode; }
    void setAppearanceMode(AppearanceMode mode);
    TerminalFontChoice terminalFontChoice() const { return m_terminalFontChoice; }
    // The installed fonts the terminal font is chosen from.
    const TerminalFontChoice::Catalog& terminalFonts() const { return m_fonts; }
    void setTerminalFontChoice(TerminalFontChoice choice);
    // Stored as given; the store clamps what reaches the terminals to 10...30.
    qreal terminalFontSize() const { return m_terminalFontSize; }
    void setTerminalFontSize(qreal size);
    // The setting, which may be `automatic`; see effectiveRendererMode().
    TerminalRendererMode terminalRendererMode() const { return m_terminalRendererMode; }
    void setTerminalRendererMode(TerminalRendererMode mode);
    // The setting, which may be `automatic`; see effectiveFrameRatePolicy().
    TerminalFrameRatePolicy terminalFrameRatePolicy() const { return m_terminalFrameRatePolicy; }
    void setTerminalFrameRatePolicy(TerminalFrameRatePolicy policy);
    // Whether programs in the terminals may put text on the clipboard (OSC 52); off by default.
    bool terminalAllowsClipboardWrite() const { return m_terminalAllowsClipboardWrite; }
    void setTerminalAllowsClipboardWrite(bool allowed);
    qreal sidebarFontSize() const { return m_sidebarFontSize; }
    void setSidebarFontSize(qreal size);
    // Assigning it (re)starts the metrics sampler with its interval.
    UpdateSpeed samplingSpeed() const { return m_samplingSpeed; }
    void setSamplingSpeed(UpdateSpeed speed);
    double terminalBackgroundOpacity() const { return m_terminalBackgroundOpacity; }
    void setTerminalBackgroundOpacity(double opacity);
    WindowMaterial windowMaterial() const { return m_windowMaterial; }
    void setWindowMaterial(WindowMaterial material);
    double ambientReflectionIntensity() const { return m_ambientReflectionIntensity; }
    void setAmbientReflectionIntensity(double intensity);
    AmbientReflectionMode ambientReflectionMode() const { return m_ambientReflectionMode; }
    void setAmbientReflectionMode(AmbientReflectionMode mode);

    // The text-size commands: one point up or down, clamped to 10...30 (a NaN size becomes 10).
    void increaseTerminalFontSize();
    void decreaseTerminalFontSize();
    // Back to the default size (13).
    void resetTerminalFontSize();
    // The same for the sidebar, within 10...18.
    void increaseSidebarFontSize();
    void decreaseSidebarFontSize();

    // The last power state seen; not stored.
    PowerState powerState() const { return m_powerState; }

    // Derived values, never stored.

    // `cpu` or `metal`: the setting, with `automatic` resolved to `metal` on full power where
    // the machine has a GPU (hardware OpenGL, TerminalGpuSurface::isAvailable()).
    TerminalRendererMode effectiveRendererMode() const;
    // The setting, with `automatic` resolved to `matchDisplay` on full power, else `cap60`.
    TerminalFrameRatePolicy effectiveFrameRatePolicy() const;
    // 0 under Reduce Transparency, with the reflection off, or with `automatic` off full power;
    // otherwise the intensity clamped to 0...1 (NaN gives 0). Terminals sample their colours
    // exactly while this is above 0.
    double effectiveAmbientReflectionIntensity() const;
    // Under Reduce Transparency an opaque background without backdrop; otherwise the opacity
    // setting with the backdrop. The window material either way.
    TerminalAppearance terminalAppearance() const;

    // Services.

    SessionStore& sessionStore() const { return *m_sessionStore; }
    SystemMetricsSampler& metricsSampler() const { return *m_metricsSampler; }
    AccessibilityPreferences& accessibility() const { return *m_accessibility; }
    PowerSourceMonitor& powerSource() const { return *m_powerSource; }
    SandboxFolderAccess& folderAccess() const { return *m_folderAccess; }

Q_SIGNALS:
    void appearanceModeChanged();
    void terminalFontChoiceChanged();
    void terminalFontSizeChanged();
    void terminalRendererModeChanged();
    void terminalFrameRatePolicyChanged();
    void terminalAllowsClipboardWriteChanged();
    void sidebarFontSizeChanged();
    void samplingSpeedChanged();
    void terminalBackgroundOpacityChanged();
    void windowMaterialChanged();
    void ambientReflectionIntensityChanged();
    void ambientReflectionModeChanged();
    void powerStateChanged();
    void effectiveRendererModeChanged();
    void effectiveFrameRatePolicyChanged();
    void effectiveAmbientReflectionIntensityChanged();
    void terminalAppearanceChanged();

private:
    struct Derived {
        TerminalRendererMode renderer;
        TerminalFrameRatePolicy frameRate;
        double intensity;
        TerminalAppearance appearance;
    };

    void readSettings();
    void reduceTransparencyDelivered(bool reduceTransparency);
    void powerStateDelivered(const PowerState& state);
    void pushAppearanceAndAmbientSampling();
    void applySamplingSpeed();
    // Announces the derived values that changed since the last call.
    void announceDerivedChanges();
    Derived derived() const;

    UserDefaults* m_defaults;
    TerminalFontChoice::Catalog m_fonts;
    AccessibilityPreferences* m_accessibility;
    SandboxFolderAccess* m_folderAccess;
    Clock* m_clock;

    AppearanceMode m_appearanceMode = AppearanceMode::system;
    TerminalFontChoice m_terminalFontChoice = TerminalFontChoice::systemMonospaced;
    qreal m_terminalFontSize = defaultTerminalFontSize;
    TerminalRendererMode m_terminalRendererMode = TerminalRendererMode::automatic;
    TerminalFrameRatePolicy m_terminalFrameRatePolicy = TerminalFrameRatePolicy::automatic;
    bool m_terminalAllowsClipboardWrite = false;
    qreal m_sidebarFontSize = defaultSidebarFontSize;
    UpdateSpeed m_samplingSpeed = UpdateSpeed::normal;
    double m_terminalBackgroundOpacity = defaultTerminalBackgroundOpacity;
    WindowMaterial m_windowMaterial = WindowMaterial::underWindow;
    double m_ambientReflectionIntensity = defaultAmbientReflectionIntensity;
    AmbientReflectionMode m_ambientReflectionMode = AmbientReflectionMode::automatic;
    PowerState m_powerState;

    // The Reduce Transparency value last handled, so that repeats do nothing.
    std::optional<bool> m_reduceTransparency;
    std::optional<Derived> m_announced;

    // The monitor is declared before the store so that the store, which asks it for the
    // power-saving mode, goes first.
    std::unique_ptr<PowerSourceMonitor> m_powerSource;
    std::unique_ptr<SessionStore> m_sessionStore;
    std::unique_ptr<SystemMetricsSampler> m_metricsSampler;
};
