#include "App/AppState.h"
#include "support/ScopedGpuProbe.h"
#include "Platform/FakeFolderBookmarks.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Models/TerminalSession.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/AutocompleteEngine.h"
#include "Services/CustomShortcutStore.h"
#include "Services/ManPageService.h"
#include "Services/FakeRemoteSessionCoordinator.h"
#include "Services/FakeTerminalController.h"
#include "Services/ManualAccessibilitySource.h"
#include "Services/ManualPowerSource.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Settings/AppearanceSettingsTab.h"
#include "Views/Settings/AssistanceSettingsTab.h"
#include "Views/Settings/CustomShortcutsEditorView.h"
#include "Views/Settings/SettingsPaneView.h"
#include "Views/Settings/ShortcutRecorderField.h"
#include "Views/Settings/ShortcutsSettingsTab.h"
#include "Views/Settings/TerminalSettingsTab.h"
#include "Views/Settings/ToolbarShortcutsEditorView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The settings pane over an AppState with in-memory defaults, a hand-set power source, fake
// terminal controllers and a shortcut store in a temporary folder.
class SettingsPaneTest : public ::testing::Test {
protected:
    SettingsPaneTest()
    {
        m_ssh = std::make_unique<SSHPreferences>(m_defaults);
        m_folderAccess = std::make_unique<SandboxFolderAccess>(m_defaults, false, m_bookmarks);
        auto source = std::make_unique<ManualAccessibilitySource>(AccessibilityOptions{});
        m_accessibility = source.get();
        m_preferences = std::make_unique<AccessibilityPreferences>(std::move(source));
    }
    ~SettingsPaneTest() override
    {
        m_pane.reset();
        m_app.reset();
    }

    void startApp(double fontSize = 13, PowerState power = {true, false})
    {
        m_defaults.setDouble("terminalFontSize", fontSize);
        auto powerSource = std::make_unique<ManualPowerSource>(power);
        m_power = powerSource.get();
        AppState::Dependencies dependencies;
        dependencies.defaults = &m_defaults;
        dependencies.powerSource = std::move(powerSource);
        dependencies.accessibility = m_preferences.get();
        dependencies.folderAccess = m_folderAccess.get();
        dependencies.clock = &m_clock;
        TerminalFontChoice::Catalog fonts;
        fonts.families = {"DejaVu Sans Mono", "Liberation Mono"};
        fonts.defaultFamily = QStringLiteral("DejaVu Sans Mono");
        dependencies.fonts = fonts;
        dependencies.storeFactory = [this](SessionStore::Options options) {
            options.appSupportDirectory = m_support.path();
            options.controllerFactory = [](const SessionStore::ControllerSetup& setup) {
                return std::make_unique<FakeTerminalController>(setup);
            };
            options.coordinatorFactory = [](TerminalSessionControlling* controller, RemoteSessionState* state,
                                            const RemoteSessionCoordinator::Environment& environment) {
                return std::make_unique<FakeRemoteSessionCoordinator>(controller, state, environment);
            };
            options.sshPreferences = m_ssh.get();
            return std::make_unique<SessionStore>(std::move(options));
        };
        m_app = std::make_unique<AppState>(std::move(dependencies));
    }

    SettingsPaneView& openPane()
    {
        m_pane = std::make_unique<SettingsPaneView>(SettingsPaneView::Dependencies{
            .appState = m_app.get(), .appUpdater = nullptr, .shortcutStore = &m_shortcuts, .defaults = &m_defaults, .clock = &m_clock});
        return *m_pane;
    }

    template <typename T>
    T* find(const char* name) const
    {
        return m_pane->findChild<T*>(QString::fromLatin1(name));
    }

    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    ManualClock m_clock;
    QTemporaryDir m_support;
    FakeFolderBookmarks m_bookmarks;
    std::unique_ptr<SSHPreferences> m_ssh;
    std::unique_ptr<SandboxFolderAccess> m_folderAccess;
    ManualAccessibilitySource* m_accessibility = nullptr;
    std::unique_ptr<AccessibilityPreferences> m_preferences;
    ManualPowerSource* m_power = nullptr;
    std::unique_ptr<AppState> m_app;
    CustomShortcutStore m_shortcuts{m_support.filePath(QStringLiteral("custom_shortcuts.json")), &m_defaults};
    std::unique_ptr<SettingsPaneView> m_pane;
};

TEST_F(SettingsPaneTest, TabsStandInOrderAndTheStoredTabIsShown)
{
    startApp();
    SettingsPaneView& pane = openPane();
    QStringList titles;
    for (int index = 0; index < pane.tabs()->count(); ++index)
        titles.append(pane.tabs()->tabText(index));
    // The tabs built so far, in their fixed order.
    EXPECT_EQ(titles, (QStringList{"General", "Appearance", "Terminal", "SSH", "Shortcuts", "Updates"}));

    struct Case {
        std::optional<QString> stored;
        SettingsTab expected;
    };
    const Case cases[] = {
        {std::nullopt, SettingsTab::general}, {QString("Terminal"), SettingsTab::general},
        {QString(""), SettingsTab::general},  {QString("SHORTCUTS"), SettingsTab::general},
        {QString("updates"), SettingsTab::updates}, {QString("shortcuts"), SettingsTab::shortcuts},
    };
    for (const Case& c : cases) {
        if (c.stored)
            m_defaults.setString(SettingsPaneView::selectedTabDefaultsKey, *c.stored);
        else
            m_defaults.remove(SettingsPaneView::selectedTabDefaultsKey);
        EXPECT_EQ(pane.storedTab(), c.expected) << c.stored.value_or("(none)").toStdString();
    }

    m_defaults.setString(SettingsPaneView::selectedTabDefaultsKey, "updates");
    pane.refresh();
    EXPECT_EQ(pane.selectedTab(), "updates");
    m_defaults.setString(SettingsPaneView::selectedTabDefaultsKey, "Updates");
    pane.refresh();
    EXPECT_EQ(pane.selectedTab(), "general");
    pane.tabs()->setCurrentIndex(4);
    EXPECT_EQ(m_defaults.stringValue(SettingsPaneView::selectedTabDefaultsKey), "shortcuts");
    EXPECT_EQ(pane.width(), 560);
}

TEST_F(SettingsPaneTest, GeneralControlsWriteTheirSettings)
{
    m_defaults.setString("samplingSpeed", "7.0");
    startApp();
    openPane();
    auto* speed = find<QComboBox>("settings-update-speed");
    EXPECT_EQ(speed->currentText(), "Normal (1.0s)");
    speed->setCurrentIndex(3);
    speed->activated(3);
    EXPECT_EQ(m_app->samplingSpeed(), UpdateSpeed::slowest);
    EXPECT_EQ(m_defaults.stringValue("samplingSpeed"), "5.0");

    auto* rename = find<QCheckBox>("settings-auto-rename");
    EXPECT_TRUE(rename->isChecked());
    rename->click();
    EXPECT_FALSE(m_app->sessionStore().autoRenameEnabled());
    EXPECT_EQ(m_defaults.boolValue("autoRenameSessionsEnabled"), false);
    // Outside a sandbox there is no Folder Access section.
    EXPECT_FALSE(find<QPushButton>("settings-grant-folder-access"));
}

TEST_F(SettingsPaneTest, AppearanceCaptionsSayWhatTheValuesDo)
{
    using Mode = AmbientReflectionMode;
    EXPECT_EQ(AppearanceSettingsTab::opacityDescription(false, 0.85), "85% opaque");
    EXPECT_EQ(AppearanceSettingsTab::opacityDescription(false, 0.997), "100% opaque");
    EXPECT_EQ(AppearanceSettingsTab::opacityDescription(false, 1.0), "Opaque — sidebar still glass");
    EXPECT_EQ(AppearanceSettingsTab::opacityDescription(true, 0.5), "Opaque — no compositor is running");
    struct Case {
        bool reduce;
        Mode mode;
        double intensity;
        PowerState power;
        QString text;
    };
    const Case cases[] = {
        {false, Mode::automatic, 0.75, {true, false}, "Automatic — 75% strength while on power adapter"},
        {false, Mode::automatic, 0.75, {false, false}, "Automatic — off on battery"},
        {false, Mode::automatic, 0.75, {false, true}, "Automatic — off on battery"},
        {false, Mode::automatic, 0.75, {true, true}, "Automatic — off in power saver mode"},
        {false, Mode::automatic, 0.0, {true, false}, "Automatic — off, strength is 0%"},
        {false, Mode::automatic, 0.0, {false, false}, "Automatic — off on battery"},
        {false, Mode::always, 0.05, {false, false}, "5% strength"},
        {false, Mode::always, 0.0, {true, false}, "Off"},
        {false, Mode::off, 0.75, {true, false}, "Off"},
        {true, Mode::always, 0.75, {true, false}, "Off — no compositor is running"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppearanceSettingsTab::reflectionDescription(c.reduce, c.mode, c.intensity, c.power), c.text);
}

TEST_F(SettingsPaneTest, AppearanceControlsWriteTheirSettingsAndFollowReduceTransparency)
{
    startApp();
    openPane();
    EXPECT_EQ(find<QLabel>("settings-sidebar-text-size-label")->text(), "Sidebar Text Size: 12");
    EXPECT_EQ(find<QLabel>("settings-opacity-caption")->text(), "85% opaque");
    auto* opacity = find<QSlider>("settings-opacity");
    opacity->setValue(12);
    EXPECT_DOUBLE_EQ(m_app->terminalBackgroundOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(m_app->terminalAppearance().backgroundOpacity, 0.6);
    EXPECT_EQ(find<QLabel>("settings-opacity-caption")->text(), "60% opaque");
    auto* size = find<QSpinBox>("settings-sidebar-text-size");
    EXPECT_EQ(size->maximum(), 18);
    size->setValue(15);
    EXPECT_EQ(m_app->sidebarFontSize(), 15);

    auto* reflection = find<QComboBox>("settings-reflection");
    auto* strength = find<QSlider>("settings-reflection-strength");
    reflection->setCurrentIndex(2);
    reflection->activated(2);
    EXPECT_EQ(m_app->ambientReflectionMode(), AmbientReflectionMode::off);
    EXPECT_FALSE(strength->isEnabled());
    EXPECT_EQ(find<QLabel>("settings-reflection-caption")->text(), "Off");

    // Without a compositor (the preference on this desktop) every translucency control is
    // disabled and says why, the note shows the reason, and the values are kept for later.
    auto* note = find<QLabel>("settings-reduce-transparency-note");
    EXPECT_TRUE(note->isHidden());
    reflection->setCurrentIndex(0);
    reflection->activated(0);
    QWidget* controls[] = {opacity, reflection, strength, find<QComboBox>("settings-backdrop")};
    for (QWidget* control : controls) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_TRUE(control->toolTip().isEmpty()) << control->objectName().toStdString();
    }
    m_accessibility->setOptions(AccessibilityOptions{.reduceTransparency = true});
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "No compositor is running, so Quillora is drawing an opaque window.");
    for (QWidget* control : controls) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(control->toolTip(), note->text()) << control->objectName().toStdString();
    }
    EXPECT_EQ(find<QLabel>("settings-opacity-caption")->text(), "Opaque — no compositor is running");
    EXPECT_EQ(find<QLabel>("settings-reflection-caption")->text(), "Off — no compositor is running");
    EXPECT_DOUBLE_EQ(m_app->terminalBackgroundOpacity(), 0.6);  // kept for later
    m_accessibility->setOptions(AccessibilityOptions{});
    for (QWidget* control : controls)
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(SettingsPaneTest, SSHControlsWriteThePreferencesAndClearRecents)
{
    startApp();
    m_ssh->setIntegrationDisabledHosts({"db.example", "web.example"});
    SSHHostDirectory* hosts = m_app->sessionStore().hostDirectory();
    hosts->setRecents({{"web", "ssh web", QString("web"), QDateTime::currentDateTimeUtc()}});
    openPane();

    auto* integration = find<QCheckBox>("ssh-integration-toggle");
    integration->click();
    EXPECT_FALSE(m_ssh->shellIntegrationEnabled());
    EXPECT_EQ(m_ssh->integrationDisabledHosts().size(), 2);  // kept while switched off
    const QList<QPushButton*> turnOn = m_pane->findChildren<QPushButton*>("settings-ssh-turn-back-on");
    ASSERT_EQ(turnOn.size(), 2);
    turnOn.front()->click();
    EXPECT_EQ(m_ssh->integrationDisabledHosts(), QStringList{"web.example"});

    find<QCheckBox>("settings-ssh-reconnect")->click();
    EXPECT_EQ(m_ssh->offersReconnect(), find<QCheckBox>("settings-ssh-reconnect")->isChecked());
    auto* relaunch = find<QComboBox>("settings-ssh-relaunch");
    EXPECT_EQ(relaunch->itemText(1), "Reconnect Automatically");
    relaunch->setCurrentIndex(2);
    relaunch->activated(2);
    EXPECT_EQ(m_ssh->relaunchBehavior(), SSHRelaunchBehavior::Nothing);

    auto* clear = find<QPushButton>("settings-ssh-clear-recents");
    ASSERT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_TRUE(hosts->recents().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(SettingsPaneTest, AssistanceSwitchesWriteTheirSettingsAndHoldTheDictationPlace)
{
    startApp();
    AutocompleteEngine engine(m_defaults, m_clock, m_support.filePath("model.json"));
    ManPageService manPages(&m_defaults, nullptr, &m_clock);
    m_pane = std::make_unique<SettingsPaneView>(SettingsPaneView::Dependencies{
        .appState = m_app.get(), .shortcutStore = &m_shortcuts, .autocompleteEngine = &engine,
        .manPageService = &manPages, .defaults = &m_defaults, .clock = &m_clock});
    auto* tab = qobject_cast<AssistanceSettingsTab*>(m_pane->tab(SettingsTab::assistance));
    ASSERT_TRUE(tab);

    auto* suggestions = find<QCheckBox>("command-suggestions-toggle");
    auto* tabKey = find<QCheckBox>("suggestions-accept-with-tab-toggle");
    ASSERT_TRUE(suggestions->isChecked());
    tabKey->click();
    EXPECT_FALSE(engine.acceptsWithTab());
    EXPECT_EQ(m_defaults.boolValue("autocompleteAcceptsWithTab"), false);
    suggestions->click();
    EXPECT_FALSE(engine.isEnabled());
    EXPECT_EQ(m_defaults.boolValue("autocompleteEnabled"), false);
    EXPECT_FALSE(tabKey->isEnabled());
    EXPECT_FALSE(tabKey->isChecked());  // keeps its value
    suggestions->click();
    EXPECT_TRUE(tabKey->isEnabled());

    auto* documentation = find<QCheckBox>("settings-documentation-toggle");
    auto* mode = find<QComboBox>("settings-documentation-display-mode");
    mode->setCurrentIndex(1);
    mode->activated(1);
    EXPECT_EQ(manPages.displayMode(), ManPageDisplayMode::sidePanel);
    EXPECT_EQ(m_defaults.stringValue("manPageDisplayMode"), "sidePanel");
    documentation->click();
    EXPECT_FALSE(manPages.isEnabled());
    EXPECT_EQ(m_defaults.boolValue("manPageEnabled"), false);
    EXPECT_FALSE(mode->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("settings-documentation-auto-show")->isEnabled());

    // The dictation rows' place: hidden until it has them.
    QWidget* place = find<QWidget>("settings-dictation-section");
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->isVisibleTo(tab));
    tab->setDictationRows(new QLabel("rows"));
    EXPECT_TRUE(place->isVisibleTo(tab));
}

// A desktop with a larger font, and rows added after the window was built (the dictation
// rows): every tab shows whole, with no sideways scrolling and no control cut off.
TEST_F(SettingsPaneTest, TheWindowIsWideEnoughForEveryTab)
{
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 1.6);
    QApplication::setFont(larger);
    startApp();
    AutocompleteEngine engine(m_defaults, m_clock, m_support.filePath("model.json"));
    ManPageService manPages(&m_defaults, nullptr, &m_clock);
    m_pane = std::make_unique<SettingsPaneView>(SettingsPaneView::Dependencies{
        .appState = m_app.get(), .shortcutStore = &m_shortcuts, .autocompleteEngine = &engine,
        .manPageService = &manPages, .defaults = &m_defaults, .clock = &m_clock});
    auto* rows = new QWidget;
    auto* rowsLayout = new QHBoxLayout(rows);
    auto* meter = new QWidget(rows);
    meter->setMinimumWidth(420);
    rowsLayout->addWidget(new QLabel(QStringLiteral("Input level"), rows));
    rowsLayout->addWidget(meter);
    auto* test = new QPushButton(QStringLiteral("Test Microphone"), rows);
    rowsLayout->addWidget(test);
    qobject_cast<AssistanceSettingsTab*>(m_pane->tab(SettingsTab::assistance))->setDictationRows(rows);
    m_pane->show();

    EXPECT_GE(m_pane->width(), SettingsPaneView::minimumWidth);
    for (int index = 0; index < m_pane->tabs()->count(); ++index) {
        m_pane->tabs()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        const QString title = m_pane->tabs()->tabText(index);
        if (auto* area = qobject_cast<QScrollArea*>(m_pane->tabs()->widget(index))) {
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << title.toStdString();
        }
    }
    m_pane->tabs()->setCurrentWidget(m_pane->tabs()->widget(5));
    QCoreApplication::processEvents();
    EXPECT_GE(test->width(), test->sizeHint().width());
    EXPECT_LE(test->mapTo(m_pane.get(), QPoint(test->width(), 0)).x(), m_pane->width());
    QApplication::setFont(font);
}

// The captions under the controls are in the secondary text colour of the theme on show, also
// after the theme changed while the window was open.
TEST_F(SettingsPaneTest, CaptionsFollowANewTheme)
{
    startApp();
    SettingsPaneView& pane = openPane();
    pane.show();
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ChromePalette::current().scheme().isDark());
    for (const char* id : {"settings-opacity-caption", "settings-reflection-caption"}) {
        auto* caption = find<QLabel>(id);
        ASSERT_TRUE(caption) << id;
        EXPECT_EQ(caption->palette().color(QPalette::WindowText), ChromePalette::current().secondaryText()) << id;
    }
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
}

TEST_F(SettingsPaneTest, EscapeClosesTheWindowUnlessTheRecorderTakesIt)
{
    startApp();
    SettingsPaneView& pane = openPane();
    pane.show();
    auto* recorder = pane.findChild<ShortcutRecorderField*>();
    ASSERT_TRUE(recorder);
    pane.tabs()->setCurrentIndex(4);
    recorder->setFocus();
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_TRUE(pane.isVisible()) << "Escape clears a recorded chord first";
    auto* speed = find<QComboBox>("settings-update-speed");
    pane.tabs()->setCurrentIndex(0);
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Escape);
    EXPECT_FALSE(pane.isVisible());
}

TEST_F(SettingsPaneTest, TerminalCaptionsFollowThePowerState)
{
    struct Case {
        PowerState power;
        QString renderer;
        QString frameRate;
    };
    const Case cases[] = {
        {{true, false}, "Automatic — GPU while on power adapter", "Automatic — matching the display (120 Hz) while on power adapter"},
        {{true, true}, "Automatic — CPU in power saver mode", "Automatic — 60 fps in power saver mode"},
        {{false, false}, "Automatic — CPU on battery", "Automatic — 60 fps on battery"},
        {{false, true}, "Automatic — CPU on battery", "Automatic — 60 fps on battery"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalSettingsTab::rendererAutomaticDescription(c.power), c.renderer);
        EXPECT_EQ(TerminalSettingsTab::frameRateAutomaticDescription(c.power, 120), c.frameRate);
        EXPECT_EQ(TerminalSettingsTab::rendererAutomaticDescription(c.power, false), "Automatic — CPU, as this computer has no GPU");
    }
}

TEST_F(SettingsPaneTest, TheRendererCaptionSaysWhenOpenGlRunsInSoftware)
{
    // Each renderer setting on a machine with a GPU, with OpenGL in software only, and with none.
    struct Case {
        TerminalGpuProbe::Kind gpu;
        TerminalRendererMode mode;
        QString caption; // empty: hidden
    };
    const QString software = "Without a GPU here, OpenGL runs in software (llvmpipe (LLVM 15.0.6, 256 bits)) and draws with the CPU.";
    const Case cases[] = {
        {TerminalGpuProbe::Kind::Hardware, TerminalRendererMode::automatic, "Automatic — GPU while on power adapter"},
        {TerminalGpuProbe::Kind::Hardware, TerminalRendererMode::metal, {}},
        {TerminalGpuProbe::Kind::Software, TerminalRendererMode::automatic, "Automatic — CPU, as this computer has no GPU"},
        {TerminalGpuProbe::Kind::Software, TerminalRendererMode::metal, software},
        {TerminalGpuProbe::Kind::Software, TerminalRendererMode::cpu, {}},
        {TerminalGpuProbe::Kind::None, TerminalRendererMode::automatic, "Automatic — CPU, as this computer has no GPU"},
        {TerminalGpuProbe::Kind::None, TerminalRendererMode::metal, {}},
    };
    for (const Case& c : cases) {
        const ScopedGpuProbe gpu(c.gpu, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
        m_defaults.setString("terminalRendererMode", rawValue(c.mode));
        startApp();
        openPane();
        auto* caption = find<QLabel>("settings-terminal-renderer-caption");
        EXPECT_EQ(caption->isHidden(), c.caption.isEmpty()) << caption->text().toStdString();
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(caption->text(), c.caption);
        }
        m_pane.reset();
        m_app.reset();
    }
}

TEST_F(SettingsPaneTest, TerminalControlsWriteTheirSettingsAndTheSessionsFollow)
{
    startApp(13.5);
    TerminalSession* session = m_app->sessionStore().createSession();
    auto* controller = static_cast<FakeTerminalController*>(m_app->sessionStore().controller(session->id()));
    openPane();
    auto* label = find<QLabel>("settings-terminal-text-size-label");
    auto* size = find<QSpinBox>("settings-terminal-text-size");
    EXPECT_EQ(label->text(), "Text Size: 13");
    EXPECT_EQ(size->minimum(), 10);
    EXPECT_EQ(size->maximum(), 30);

    size->setValue(17);
    EXPECT_EQ(m_app->terminalFontSize(), 17);
    EXPECT_EQ(m_defaults.doubleValue("terminalFontSize"), 17);
    EXPECT_EQ(controller->appliedFontSize, 17);
    EXPECT_EQ(label->text(), "Text Size: 17");
    m_app->increaseTerminalFontSize();  // from the menu: the tab follows
    EXPECT_EQ(size->value(), 18);

    auto* renderer = find<QComboBox>("settings-terminal-renderer");
    auto* rendererCaption = find<QLabel>("settings-terminal-renderer-caption");
    EXPECT_EQ(renderer->itemText(2), "GPU");
    EXPECT_FALSE(rendererCaption->isHidden());
    renderer->setCurrentIndex(1);
    renderer->activated(1);
    EXPECT_EQ(m_app->terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(m_defaults.stringValue("terminalRendererMode"), "cpu");
    EXPECT_TRUE(rendererCaption->isHidden());

    auto* frameRate = find<QComboBox>("settings-terminal-frame-rate");
    auto* frameCaption = find<QLabel>("settings-terminal-frame-rate-caption");
    m_power->setOnExternalPower(false);
    EXPECT_EQ(frameCaption->text(), "Automatic — 60 fps on battery");
    frameRate->setCurrentIndex(3);
    frameRate->activated(3);
    EXPECT_EQ(m_app->terminalFrameRatePolicy(), TerminalFrameRatePolicy::cap30);
    EXPECT_TRUE(frameCaption->isHidden());
    EXPECT_TRUE(find<QLabel>("settings-terminal-display-rate")->text().startsWith("This display: "));

    // The system's font first, then the installed monospaced families.
    auto* font = find<QComboBox>("settings-terminal-font");
    QStringList offered;
    for (int index = 0; index < font->count(); ++index)
        offered.append(font->itemText(index));
    EXPECT_EQ(offered, (QStringList{"System Monospaced", "DejaVu Sans Mono", "Liberation Mono"}));
    EXPECT_EQ(font->currentIndex(), 0);
    font->setCurrentIndex(2);
    font->activated(2);
    EXPECT_EQ(m_app->terminalFontChoice(), TerminalFontChoice::family("Liberation Mono"));
    EXPECT_EQ(m_defaults.stringValue("terminalFontChoice"), "Liberation Mono");
    EXPECT_EQ(controller->terminalFontChoice(), TerminalFontChoice::family("Liberation Mono"));
}

TEST_F(SettingsPaneTest, TheClipboardSwitchStartsOffAndReachesEverySession)
{
    startApp();
    TerminalSession* session = m_app->sessionStore().createSession();
    auto* controller = static_cast<FakeTerminalController*>(m_app->sessionStore().controller(session->id()));
    openPane();
    auto* box = find<QCheckBox>("settings-terminal-clipboard-write");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Allow programs to set the clipboard");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(controller->clipboardWriteAllowed, false);

    box->click();
    EXPECT_TRUE(m_app->terminalAllowsClipboardWrite());
    EXPECT_EQ(m_defaults.boolValue("terminalAllowsClipboardWrite"), true);
    EXPECT_EQ(controller->clipboardWriteAllowed, true);
    TerminalSession* later = m_app->sessionStore().createSession();
    EXPECT_EQ(static_cast<FakeTerminalController*>(m_app->sessionStore().controller(later->id()))->clipboardWriteAllowed, true)
        << "a new session starts with the setting";

    m_app->setTerminalAllowsClipboardWrite(false);
    EXPECT_FALSE(box->isChecked()) << "the tab follows the setting";
    EXPECT_EQ(controller->clipboardWriteAllowed, false);
}

class ShortcutsTabTest : public SettingsPaneTest {
protected:
    void SetUp() override
    {
        startApp();
        openPane();
        auto* tab = qobject_cast<ShortcutsSettingsTab*>(m_pane->tab(SettingsTab::shortcuts));
        ASSERT_TRUE(tab);
        toolbar = tab->toolbarEditor();
        custom = tab->customEditor();
    }
    static QStringList choices(const QComboBox* box)
    {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts.append(box->itemText(index));
        return texts;
    }

    ToolbarShortcutsEditorView* toolbar = nullptr;
    CustomShortcutsEditorView* custom = nullptr;
    const PinnedShortcut interrupt = PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::interrupt));
    const PinnedShortcut eof = PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::eof));
};

TEST_F(ShortcutsTabTest, SlotsOfferWhatNoOtherSlotHoldsAndAppendIntoTheFirstEmptySlot)
{
    EXPECT_EQ(toolbar->counter()->text(), "0/3");
    EXPECT_FALSE(toolbar->clearButton(0)->isEnabled());
    EXPECT_FALSE(choices(toolbar->picker(0)).contains("Custom Shortcuts"));

    toolbar->choose(0, interrupt);
    EXPECT_EQ(toolbar->picker(0)->currentText(), "Interrupt (Ctrl+C)");
    EXPECT_FALSE(choices(toolbar->picker(1)).contains("Interrupt (Ctrl+C)"));
    EXPECT_TRUE(choices(toolbar->picker(1)).contains("Home Directory (cd ~)"));

    toolbar->choose(2, eof);  // lands in slot 2
    EXPECT_EQ(m_shortcuts.pinned(), (QList<PinnedShortcut>{interrupt, eof}));
    EXPECT_EQ(toolbar->picker(1)->currentText(), "EOF (Ctrl+D)");
    EXPECT_EQ(toolbar->picker(2)->currentText(), "(None)");
    EXPECT_EQ(toolbar->counter()->text(), "2/3");

    // A custom shortcut is offered once there is one; deleting it unpins it.
    const CustomShortcut deploy = std::get<CustomShortcut>(m_shortcuts.addShortcut("Deploy", "make deploy", std::nullopt));
    EXPECT_TRUE(choices(toolbar->picker(2)).contains("Deploy"));
    toolbar->choose(2, PinnedShortcut::custom(deploy.id));
    EXPECT_EQ(toolbar->counter()->text(), "3/3");
    toolbar->clearButton(0)->click();
    EXPECT_EQ(m_shortcuts.pinned(), (QList<PinnedShortcut>{eof, PinnedShortcut::custom(deploy.id)}));
    m_shortcuts.deleteShortcut(deploy.id);
    EXPECT_EQ(toolbar->counter()->text(), "1/3");
}

TEST_F(ShortcutsTabTest, ARefusalShowsUnderItsSlotForTwoSeconds)
{
    toolbar->choose(0, interrupt);
    toolbar->choose(1, eof);
    toolbar->choose(1, interrupt);  // held by slot 1: refused
    EXPECT_EQ(toolbar->messageLabel(1)->text(), "Already pinned in another slot");
    EXPECT_FALSE(toolbar->messageLabel(1)->isHidden());
    EXPECT_EQ(toolbar->picker(1)->currentText(), "EOF (Ctrl+D)");

    m_clock.advance(1s);
    toolbar->choose(0, eof);  // a refusal under slot 1 now
    EXPECT_TRUE(toolbar->messageLabel(1)->isHidden());
    EXPECT_FALSE(toolbar->messageLabel(0)->isHidden());
    m_clock.advance(1s);  // the first message's time is up: the newer one stays
    EXPECT_FALSE(toolbar->messageLabel(0)->isHidden());
    m_clock.advance(1s);
    EXPECT_TRUE(toolbar->messageLabel(0)->isHidden());

    // A successful choice clears a message at once.
    toolbar->choose(1, interrupt);
    EXPECT_FALSE(toolbar->messageLabel(1)->isHidden());
    toolbar->choose(2, PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::lineEnd)));
    EXPECT_TRUE(toolbar->messageLabel(1)->isHidden());
    // The same choice again changes nothing and shows nothing.
    toolbar->choose(0, interrupt);
    EXPECT_TRUE(toolbar->messageLabel(0)->isHidden());
}

TEST_F(ShortcutsTabTest, TheCustomFormAddsShowsRefusalsAndClears)
{
    auto* empty = custom->list()->findChild<QLabel*>("settings-custom-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "No custom shortcuts yet.");
    EXPECT_FALSE(custom->addButton()->isEnabled());
    custom->nameField()->setText("  ");
    custom->commandField()->setText("ls");
    EXPECT_FALSE(custom->addButton()->isEnabled());
    custom->nameField()->setText(" List ");
    EXPECT_TRUE(custom->addButton()->isEnabled());

    const ShortcutChord dictation{"d", {ShortcutModifier::control, ShortcutModifier::option}};
    custom->recorder()->setChord(dictation);
    custom->addButton()->click();
    EXPECT_EQ(custom->errorLabel()->text(), "That keyboard shortcut is reserved.");
    EXPECT_FALSE(custom->errorLabel()->isHidden());
    EXPECT_EQ(custom->nameField()->text(), " List ");
    EXPECT_EQ(custom->recorder()->chord(), dictation);

    custom->recorder()->setChord(ShortcutChord{"l", {ShortcutModifier::control, ShortcutModifier::option}});
    custom->addButton()->click();
    EXPECT_TRUE(custom->errorLabel()->isHidden());
    EXPECT_TRUE(custom->nameField()->text().isEmpty());
    EXPECT_FALSE(custom->recorder()->chord());
    ASSERT_EQ(m_shortcuts.shortcuts().size(), 1);
    EXPECT_EQ(m_shortcuts.shortcuts().front().name, "List");

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* chord = custom->list()->findChild<QLabel*>("settings-custom-row-chord");
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->text(), "Ctrl+Alt+L");

    // The same chord again: in use; Clear empties the form and the message.
    custom->nameField()->setText("Other");
    custom->commandField()->setText("pwd");
    custom->recorder()->setChord(ShortcutChord{"L", {ShortcutModifier::control, ShortcutModifier::option}});
    custom->addButton()->click();
    EXPECT_EQ(custom->errorLabel()->text(), "That shortcut is already in use.");
    custom->clearForm();
    EXPECT_TRUE(custom->errorLabel()->isHidden());
    EXPECT_TRUE(custom->commandField()->text().isEmpty());
    EXPECT_FALSE(custom->recorder()->chord());

    custom->list()->findChild<QToolButton*>("settings-custom-row-delete")->click();
    EXPECT_TRUE(m_shortcuts.shortcuts().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(custom->list()->findChild<QLabel*>("settings-custom-empty"));
}

} // namespace
