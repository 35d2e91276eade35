#include "App/AppState.h"

#include "Platform/FakeFolderBookmarks.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Models/TerminalSession.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/FakeRemoteSessionCoordinator.h"
#include "Services/FakeTerminalController.h"
#include "Services/ManualAccessibilitySource.h"
#include "Services/ManualPowerSource.h"
#include "Services/PowerSourceMonitor.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SystemMetricsSampler.h"
#include "Services/TerminalProcessController.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "support/ScopedGpuProbe.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Readable failures for stored and read values.
void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << (value.isValid() ? value.typeName() : "invalid") << '(' << value.toString().toStdString() << ')';
}

namespace {

constexpr PowerState fullPower{true, false};
constexpr PowerState onBattery{false, false};
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// AppState over in-memory defaults, a hand-set power source and accessibility options, and a
// session store whose controllers are fakes.
class AppStateTest : public ::testing::Test {
protected:
    ~AppStateTest() override { quit(); }

    // Starts with these stored defaults in place of the current ones.
    AppState& startWith(const QVariantMap& stored, PowerState power = fullPower, AccessibilityOptions options = {})
    {
        quit();
        m_defaults = std::make_unique<UserDefaults>(std::make_unique<MemoryDefaultsStore>(stored));
        return start(power, options);
    }

    // Starts (again) over the current defaults.
    AppState& start(PowerState power = fullPower, AccessibilityOptions options = {})
    {
        quit();
        if (!m_defaults)
            m_defaults = std::make_unique<UserDefaults>(std::make_unique<MemoryDefaultsStore>());
        m_ssh = std::make_unique<SSHPreferences>(*m_defaults);
        m_folderAccess = std::make_unique<SandboxFolderAccess>(*m_defaults, false, m_bookmarks);
        auto accessibilitySource = std::make_unique<ManualAccessibilitySource>(options);
        accessibility = accessibilitySource.get();
        m_preferences = std::make_unique<AccessibilityPreferences>(std::move(accessibilitySource));
        auto powerSource = std::make_unique<ManualPowerSource>(power);
        this->power = powerSource.get();

        AppState::Dependencies dependencies;
        dependencies.defaults = m_defaults.get();
        dependencies.powerSource = std::move(powerSource);
        dependencies.accessibility = m_preferences.get();
        dependencies.folderAccess = m_folderAccess.get();
        dependencies.clock = &clock;
        // Two installed monospaced families; Courier's nearest is the second.
        TerminalFontChoice::Catalog fonts;
        fonts.families = {"DejaVu Sans Mono", "Liberation Mono"};
        fonts.defaultFamily = QStringLiteral("DejaVu Sans Mono");
        fonts.nearest = [](const QString& requested) -> std::optional<QString> {
            return requested == "Courier" ? std::optional<QString>("Liberation Mono") : std::nullopt;
        };
        dependencies.fonts = fonts;
        dependencies.storeFactory = [this](SessionStore::Options options) {
            storeOptions = options;
            options.appSupportDirectory = m_support.path();
            if (!realControllers) {
                options.controllerFactory = [](const SessionStore::ControllerSetup& setup) {
                    return std::make_unique<FakeTerminalController>(setup);
                };
            }
            options.coordinatorFactory = [](TerminalSessionControlling* controller, RemoteSessionState* state,
                                            const RemoteSessionCoordinator::Environment& environment) {
                return std::make_unique<FakeRemoteSessionCoordinator>(controller, state, environment);
            };
            options.sshPreferences = m_ssh.get();
            return std::make_unique<SessionStore>(std::move(options));
        };
        m_app = std::make_unique<AppState>(std::move(dependencies));
        return *m_app;
    }

    void quit()
    {
        m_app.reset();
        m_preferences.reset();
        m_folderAccess.reset();
        m_ssh.reset();
    }

    AppState& app() { return *m_app; }
    SessionStore& store() { return m_app->sessionStore(); }
    UserDefaults& defaults() { return *m_defaults; }

    QList<FakeTerminalController*> controllers()
    {
        QList<FakeTerminalController*> result;
        for (const TerminalSession* session : store().sessions())
            result.append(static_cast<FakeTerminalController*>(store().controller(session->id())));
        return result;
    }

    // A machine with a GPU unless a test says otherwise.
    std::optional<ScopedGpuProbe> gpu{std::in_place, TerminalGpuProbe::Kind::Hardware};
    ManualClock clock;
    // Sessions run the application's own controllers (a real login zsh each) instead of fakes.
    bool realControllers = false;
    ManualPowerSource* power = nullptr;
    ManualAccessibilitySource* accessibility = nullptr;
    // What AppState handed to the store factory.
    std::optional<SessionStore::Options> storeOptions;

private:
    QTemporaryDir m_support;
    FakeFolderBookmarks m_bookmarks;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SSHPreferences> m_ssh;
    std::unique_ptr<SandboxFolderAccess> m_folderAccess;
    std::unique_ptr<AccessibilityPreferences> m_preferences;
    std::unique_ptr<AppState> m_app;
};

} // namespace

// Reading the settings.

TEST_F(AppStateTest, startsFromTheDefaultsAndResolvesTheAutomaticChoicesFromThePowerState)
{
    start(fullPower);
    EXPECT_EQ(app().appearanceMode(), AppearanceMode::system);
    EXPECT_EQ(app().terminalFontChoice(), TerminalFontChoice::systemMonospaced);
    EXPECT_EQ(app().terminalFontSize(), 13);
    EXPECT_EQ(app().terminalRendererMode(), TerminalRendererMode::automatic);
    EXPECT_EQ(app().terminalFrameRatePolicy(), TerminalFrameRatePolicy::automatic);
    EXPECT_EQ(app().sidebarFontSize(), 12);
    EXPECT_EQ(app().samplingSpeed(), UpdateSpeed::normal);
    EXPECT_EQ(app().terminalBackgroundOpacity(), 0.85);
    EXPECT_EQ(app().windowMaterial(), WindowMaterial::underWindow);
    EXPECT_EQ(app().ambientReflectionIntensity(), 0.75);
    EXPECT_EQ(app().ambientReflectionMode(), AmbientReflectionMode::automatic);
    EXPECT_EQ(app().powerState(), fullPower);

    // The store is made with the font and the resolved renderer and frame rate.
    ASSERT_TRUE(storeOptions);
    EXPECT_EQ(storeOptions->terminalFontChoice, TerminalFontChoice::systemMonospaced);
    EXPECT_EQ(storeOptions->terminalFontSize, 13);
    EXPECT_EQ(storeOptions->terminalRendererMode, TerminalRendererMode::metal);
    EXPECT_EQ(storeOptions->terminalFrameRatePolicy, TerminalFrameRatePolicy::matchDisplay);
    // ...and then given the appearance and the ambient state.
    EXPECT_EQ(store().terminalAppearance(), (TerminalAppearance{0.85, WindowMaterial::underWindow, true}));
    EXPECT_TRUE(store().isAmbientSamplingEnabled());
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 0.75);
    // The metrics sampler waits for the main window.
    EXPECT_FALSE(app().metricsSampler().isRunning());
    // Reading wrote nothing but the migration's mark.
    EXPECT_EQ(defaults().value("terminalFontSize"), QVariant());

    start(onBattery);
    EXPECT_EQ(storeOptions->terminalRendererMode, TerminalRendererMode::cpu);
    EXPECT_EQ(storeOptions->terminalFrameRatePolicy, TerminalFrameRatePolicy::cap60);
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 0);

    // The power-saving mode counts like battery power.
    start(PowerState{true, true});
    EXPECT_EQ(app().effectiveRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(app().effectiveFrameRatePolicy(), TerminalFrameRatePolicy::cap60);
}

TEST_F(AppStateTest, automaticRendererStaysOnTheCpuWithoutAHardwareGpu)
{
    // OpenGL in software (or none at all) is no GPU, whatever the power; a GPU chosen by name
    // still reaches the terminals.
    for (const TerminalGpuProbe::Kind kind : {TerminalGpuProbe::Kind::Software, TerminalGpuProbe::Kind::None}) {
        gpu.emplace(kind, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
        start(fullPower);
        EXPECT_EQ(storeOptions->terminalRendererMode, TerminalRendererMode::cpu);
        EXPECT_EQ(app().effectiveRendererMode(), TerminalRendererMode::cpu);
        EXPECT_EQ(app().effectiveFrameRatePolicy(), TerminalFrameRatePolicy::matchDisplay);
        store().createSession();
        power->setOnExternalPower(false);
        power->setOnExternalPower(true);
        EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::cpu);
        app().setTerminalRendererMode(TerminalRendererMode::metal);
        EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::metal);
        app().setTerminalRendererMode(TerminalRendererMode::automatic);
        EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::cpu);
    }
}

TEST_F(AppStateTest, readsEachStoredSettingWithItsClampAndTakesTheDefaultForAWrongType)
{
    struct Case {
        const char* key;  // also the property's name
        QVariant stored;
        QVariant expected;
    };
    const QVariant missing;
    const std::vector<Case> cases{
        {"terminalFontSize", 14.5, 14.5},
        {"terminalFontSize", 9.0, 10.0},
        {"terminalFontSize", 31.0, 30.0},
        {"terminalFontSize", QVariant::fromValue<qint64>(20), 20.0},
        {"terminalFontSize", 0.0, 13.0},
        {"terminalFontSize", -4.0, 13.0},
        {"terminalFontSize", notANumber, 13.0},
        {"terminalFontSize", "14", 13.0},
        {"sidebarFontSize", 20.0, 18.0},
        {"sidebarFontSize", 5.0, 10.0},
        {"sidebarFontSize", true, 12.0},
        {"terminalBackgroundOpacity", 0.1, 0.25},
        {"terminalBackgroundOpacity", 0.5, 0.5},
        {"terminalBackgroundOpacity", 2.0, 1.0},
        {"terminalBackgroundOpacity", notANumber, 0.25},
        {"terminalBackgroundOpacity", "0.5", 0.85},
        {"ambientReflectionIntensity", -1.0, 0.0},
        {"ambientReflectionIntensity", 1.5, 1.0},
        {"ambientReflectionIntensity", notANumber, 0.0},
        {"ambientReflectionIntensity", QVariant::fromValue<qint64>(0), 0.0},
        {"ambientReflectionIntensity", false, 0.75},
        {"appearanceMode", "dark", QVariant::fromValue(AppearanceMode::dark)},
        {"appearanceMode", "Dark", QVariant::fromValue(AppearanceMode::system)},
        {"appearanceMode", 2.0, QVariant::fromValue(AppearanceMode::system)},
        {"terminalFontChoice", "Liberation Mono", QVariant::fromValue(TerminalFontChoice::family("Liberation Mono"))},
        {"terminalFontChoice", "courier", QVariant::fromValue(TerminalFontChoice::family("Liberation Mono"))},
        {"terminalFontChoice", "monaco", QVariant::fromValue(TerminalFontChoice::systemMonospaced)},
        {"terminalFontChoice", "Menlo", QVariant::fromValue(TerminalFontChoice::systemMonospaced)},
        {"terminalFontChoice", "Andale Mono", QVariant::fromValue(TerminalFontChoice::systemMonospaced)},
        {"terminalRendererMode", "metal", QVariant::fromValue(TerminalRendererMode::metal)},
        {"terminalRendererMode", " metal", QVariant::fromValue(TerminalRendererMode::automatic)},
        {"terminalFrameRatePolicy", "cap30", QVariant::fromValue(TerminalFrameRatePolicy::cap30)},
        {"terminalFrameRatePolicy", "", QVariant::fromValue(TerminalFrameRatePolicy::automatic)},
        {"windowMaterial", "hudWindow", QVariant::fromValue(WindowMaterial::hudWindow)},
        {"windowMaterial", "HUD", QVariant::fromValue(WindowMaterial::underWindow)},
        {"ambientReflectionMode", "off", QVariant::fromValue(AmbientReflectionMode::off)},
        {"ambientReflectionMode", true, QVariant::fromValue(AmbientReflectionMode::automatic)},
        {"samplingSpeed", "5.0", QVariant::fromValue(UpdateSpeed::slowest)},
        {"samplingSpeed", "5", QVariant::fromValue(UpdateSpeed::normal)},
        {"samplingSpeed", 0.5, QVariant::fromValue(UpdateSpeed::normal)},
        {"terminalAllowsClipboardWrite", true, true},
        {"terminalAllowsClipboardWrite", missing, false},
        {"terminalAllowsClipboardWrite", "true", false},
        {"terminalAllowsClipboardWrite", QVariant::fromValue<qint64>(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        startWith({{c.key, c.stored}});
        EXPECT_EQ(app().property(c.key), c.expected);
    }
}

// Writing the settings back.

TEST_F(AppStateTest, writesEveryAssignmentBackUnderItsPropertyNameAsAssigned)
{
    struct Case {
        const char* key;
        QVariant assigned;
        QVariant written;
    };
    const std::vector<Case> cases{
        {"appearanceMode", QVariant::fromValue(AppearanceMode::light), "light"},
        {"terminalFontChoice", QVariant::fromValue(TerminalFontChoice::family("Liberation Mono")), "Liberation Mono"},
        {"terminalFontSize", 40.0, 40.0},
        {"terminalRendererMode", QVariant::fromValue(TerminalRendererMode::cpu), "cpu"},
        {"terminalFrameRatePolicy", QVariant::fromValue(TerminalFrameRatePolicy::cap30), "cap30"},
        {"sidebarFontSize", 3.0, 3.0},  // read back as 10
        {"samplingSpeed", QVariant::fromValue(UpdateSpeed::fast), "0.5"},
        {"terminalBackgroundOpacity", 0.1, 0.1},
        {"windowMaterial", QVariant::fromValue(WindowMaterial::sidebar), "sidebar"},
        {"ambientReflectionIntensity", 1.5, 1.5},
        {"ambientReflectionMode", QVariant::fromValue(AmbientReflectionMode::always), "always"},
        {"terminalAllowsClipboardWrite", true, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(app().setProperty(c.key, c.assigned));
        EXPECT_EQ(defaults().value(c.key), c.written);
        EXPECT_EQ(app().property(c.key), c.assigned);
    }

    // The next start reads them with their clamps.
    start();
    EXPECT_EQ(app().terminalFontSize(), 30);
    EXPECT_EQ(app().sidebarFontSize(), 10);
    EXPECT_EQ(app().terminalBackgroundOpacity(), 0.25);
    EXPECT_EQ(app().ambientReflectionIntensity(), 1);
    EXPECT_EQ(app().samplingSpeed(), UpdateSpeed::fast);
    EXPECT_EQ(app().windowMaterial(), WindowMaterial::sidebar);
    EXPECT_TRUE(app().terminalAllowsClipboardWrite());
    EXPECT_TRUE(storeOptions->terminalAllowsClipboardWrite) << "the store starts with it";
}

TEST_F(AppStateTest, stepsFontSizesWithinTheirRangesAndWritesEvenWithoutAChange)
{
    start();
    QSignalSpy sidebarChanged(&app(), &AppState::sidebarFontSizeChanged);
    app().setSidebarFontSize(18);
    defaults().remove("sidebarFontSize");
    app().increaseSidebarFontSize();
    EXPECT_EQ(app().sidebarFontSize(), 18);
    EXPECT_EQ(defaults().value("sidebarFontSize"), 18.0);
    EXPECT_EQ(sidebarChanged.count(), 1);  // only the first assignment changed it
    app().setSidebarFontSize(4);
    app().increaseSidebarFontSize();
    EXPECT_EQ(app().sidebarFontSize(), 10);
    app().decreaseSidebarFontSize();
    EXPECT_EQ(app().sidebarFontSize(), 10);

    // The store receives an assigned size as it is and clamps it itself.
    app().setTerminalFontSize(40);
    EXPECT_EQ(store().terminalFontSize(), 30);
    EXPECT_EQ(controllers().first()->appliedFontSize, 30);
    app().increaseTerminalFontSize();
    EXPECT_EQ(app().terminalFontSize(), 30);
    app().setTerminalFontSize(notANumber);
    app().decreaseTerminalFontSize();
    EXPECT_EQ(app().terminalFontSize(), 10);
    app().setTerminalFontSize(16);
    app().decreaseTerminalFontSize();
    EXPECT_EQ(app().terminalFontSize(), 15);
    EXPECT_EQ(defaults().value("terminalFontSize"), 15.0);
    app().resetTerminalFontSize();
    EXPECT_EQ(app().terminalFontSize(), 13);
    EXPECT_EQ(defaults().value("terminalFontSize"), 13.0);
    EXPECT_EQ(store().terminalFontSize(), 13);
    app().setTerminalFontSize(15);

    const TerminalFontChoice liberation = TerminalFontChoice::family("Liberation Mono");
    app().setTerminalFontChoice(liberation);
    EXPECT_EQ(store().terminalFontChoice(), liberation);
    EXPECT_EQ(controllers().first()->terminalFontChoice(), liberation);
    EXPECT_EQ(store().terminalFontSize(), 15);
}

TEST_F(AppStateTest, runsThePowerAwareMigrationOnce)
{
    startWith({{"terminalRendererMode", "cpu"}, {"terminalFrameRatePolicy", "matchDisplay"}});
    EXPECT_EQ(app().terminalRendererMode(), TerminalRendererMode::automatic);
    EXPECT_EQ(app().terminalFrameRatePolicy(), TerminalFrameRatePolicy::automatic);
    EXPECT_EQ(defaults().value("terminalRendererMode"), "automatic");
    EXPECT_EQ(defaults().value("powerAwareDefaultsMigrationVersion"), QVariant::fromValue<qint64>(1));

    // A choice made after the first run stays.
    app().setTerminalRendererMode(TerminalRendererMode::cpu);
    app().setTerminalFrameRatePolicy(TerminalFrameRatePolicy::matchDisplay);
    start();
    EXPECT_EQ(app().terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(app().terminalFrameRatePolicy(), TerminalFrameRatePolicy::matchDisplay);
}

TEST_F(AppStateTest, samplingSpeedStartsTheMetricsSamplerWithItsInterval)
{
    start();
    app().setSamplingSpeed(UpdateSpeed::slowest);
    EXPECT_TRUE(app().metricsSampler().isRunning());
    EXPECT_EQ(app().metricsSampler().interval(), 5.0);
    app().setSamplingSpeed(UpdateSpeed::fast);
    EXPECT_EQ(app().metricsSampler().interval(), 0.5);
}

// Following the power state.

TEST_F(AppStateTest, automaticChoicesFollowThePowerStateIntoEveryTerminal)
{
    start(fullPower);
    store().createSession();
    FakeTerminalController* editor = controllers().last();
    editor->tuiActive = true;  // a full-screen program holds its renderer
    editor->setTerminalRendererMode(TerminalRendererMode::metal);
    QSignalSpy rendererChanged(&app(), &AppState::effectiveRendererModeChanged);
    QSignalSpy powerChanged(&app(), &AppState::powerStateChanged);

    power->setOnExternalPower(false);
    EXPECT_EQ(app().powerState(), onBattery);
    EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(store().terminalFrameRatePolicy(), TerminalFrameRatePolicy::cap60);
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
    for (FakeTerminalController* controller : controllers()) {
        EXPECT_EQ(controller->originalRendererMode(), TerminalRendererMode::cpu);
        EXPECT_EQ(controller->frameRate, 60);
        EXPECT_EQ(controller->samplingEnabled, false);
    }
    EXPECT_EQ(controllers().first()->terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(editor->terminalRendererMode(), TerminalRendererMode::metal);
    EXPECT_EQ(rendererChanged.count(), 1);
    EXPECT_EQ(powerChanged.count(), 1);

    power->setOnExternalPower(true);
    EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::metal);
    for (FakeTerminalController* controller : controllers()) {
        EXPECT_EQ(controller->originalRendererMode(), TerminalRendererMode::metal);
        EXPECT_EQ(controller->frameRate, 0);
        EXPECT_EQ(controller->samplingEnabled, true);
    }

    // A notification that changes nothing does nothing.
    const int configurations = editor->rendererConfigurations;
    editor->frameRate = -1;
    power->setOnExternalPower(true);
    EXPECT_EQ(editor->rendererConfigurations, configurations);
    EXPECT_EQ(editor->frameRate, -1);
    EXPECT_EQ(powerChanged.count(), 2);

    // The power-saving mode alone: the display rate is capped even when chosen by the user.
    app().setTerminalFrameRatePolicy(TerminalFrameRatePolicy::matchDisplay);
    EXPECT_EQ(editor->frameRate, 0);
    power->setLowPowerModeEnabled(true);
    EXPECT_EQ(app().powerState(), (PowerState{true, true}));
    EXPECT_EQ(editor->frameRate, 60);
    EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::cpu);
}

TEST_F(AppStateTest, aRendererChosenByTheUserIsNotPushedAgainOnPowerChanges)
{
    startWith({{"terminalRendererMode", "metal"}, {"ambientReflectionMode", "always"}}, fullPower);
    FakeTerminalController* controller = controllers().first();
    const int configurations = controller->rendererConfigurations;

    power->setOnExternalPower(false);
    EXPECT_EQ(controller->rendererConfigurations, configurations);
    EXPECT_EQ(controller->frameRate, 60);
    // `always` keeps the reflection on battery power.
    EXPECT_TRUE(store().isAmbientSamplingEnabled());
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 0.75);

    app().setAmbientReflectionMode(AmbientReflectionMode::off);
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
    EXPECT_EQ(controller->samplingEnabled, false);
    app().setAmbientReflectionMode(AmbientReflectionMode::always);
    app().setAmbientReflectionIntensity(0);
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
    app().setAmbientReflectionIntensity(notANumber);
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 0);
    app().setAmbientReflectionIntensity(3);
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 1);
    EXPECT_TRUE(store().isAmbientSamplingEnabled());

    app().setTerminalRendererMode(TerminalRendererMode::automatic);
    EXPECT_EQ(store().terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(controller->rendererConfigurations, configurations + 1);
}

// Following Reduce Transparency.

TEST_F(AppStateTest, reduceTransparencyMakesTheTerminalOpaqueAndStopsTheReflection)
{
    startWith({{"terminalBackgroundOpacity", 0.6}, {"windowMaterial", "sidebar"}});
    FakeTerminalController* controller = controllers().first();
    ASSERT_EQ(controller->appearance, (TerminalAppearance{0.6, WindowMaterial::sidebar, true}));
    QSignalSpy appearanceChanged(&app(), &AppState::terminalAppearanceChanged);
    QSignalSpy intensityChanged(&app(), &AppState::effectiveAmbientReflectionIntensityChanged);

    accessibility->setOptions({.reduceTransparency = true});
    EXPECT_EQ(store().terminalAppearance(), (TerminalAppearance{1.0, WindowMaterial::sidebar, false}));
    EXPECT_EQ(controller->appearance, store().terminalAppearance());
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
    EXPECT_EQ(app().effectiveAmbientReflectionIntensity(), 0);
    EXPECT_EQ(appearanceChanged.count(), 1);
    EXPECT_EQ(intensityChanged.count(), 1);

    // Opacity changes are kept but not shown while it is on; the material still applies.
    app().setTerminalBackgroundOpacity(0.3);
    app().setWindowMaterial(WindowMaterial::hudWindow);
    EXPECT_EQ(controller->appearance, (TerminalAppearance{1.0, WindowMaterial::hudWindow, false}));

    // Another accommodation changes nothing here.
    appearanceChanged.clear();
    accessibility->setOptions({.reduceTransparency = true, .reduceMotion = true});
    EXPECT_EQ(appearanceChanged.count(), 0);

    accessibility->setOptions({});
    EXPECT_EQ(controller->appearance, (TerminalAppearance{0.3, WindowMaterial::hudWindow, true}));
    EXPECT_TRUE(store().isAmbientSamplingEnabled());

    // Starting with it on gives the opaque appearance from the start.
    start(fullPower, {.reduceTransparency = true});
    EXPECT_EQ(store().terminalAppearance(), (TerminalAppearance{1.0, WindowMaterial::hudWindow, false}));
    EXPECT_FALSE(store().isAmbientSamplingEnabled());
}

TEST_F(AppStateTest, theApplicationsOwnTerminalsFollowTheSettings)
{
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";
    realControllers = true;
    start(fullPower);
    auto* controller = dynamic_cast<TerminalProcessController*>(store().controller(store().sessions().first()->id()));
    ASSERT_NE(controller, nullptr);
    ObservableTerminalView* view = controller->terminalView();
    EXPECT_TRUE(controller->isAmbientSamplingEnabled());
    EXPECT_NEAR(view->backgroundColor().alphaF(), 0.85, 0.01);
    EXPECT_EQ(view->maximumFrameRate(), 0);

    power->setOnExternalPower(false);
    EXPECT_FALSE(controller->isAmbientSamplingEnabled());
    EXPECT_EQ(controller->originalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(view->maximumFrameRate(), 60);

    app().setTerminalFontSize(20);
    EXPECT_EQ(view->terminalFont().pointSizeF(), 20);
    EXPECT_FALSE(view->emulator().isClipboardWriteAllowed());
    app().setTerminalAllowsClipboardWrite(true);
    EXPECT_TRUE(view->emulator().isClipboardWriteAllowed());
    accessibility->setOptions({.reduceTransparency = true});
    EXPECT_EQ(view->backgroundColor().alphaF(), 1);
}
