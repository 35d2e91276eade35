#pragma once

#include "Models/CommandDescription.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class CommandDescriptionService;
class UserDefaults;

// How the documentation of a command is presented: a card over the terminal, or the window's
// side column.
enum class ManPageDisplayMode {
    popover,
    sidePanel,
};

// The documentation panel's state: whether the feature is on, where the page shows, whether it
// opens by itself while typing, which command's page is shown and whether it shows now.
//
// While the user types (updateCurrentCommand()), the line is looked up 0.3 s after its last
// change, unless it is a "#" request or shorter than 3 characters; a description with
// documentation (usage, options or examples present) opens as an automatic page, and a line
// without one closes an automatic page. An automatic page closes 0.5 s after the line became
// a "#" request or short, unless a documented line is typed again by then. A page opened on
// request (showFor(), the menu command) shows any description and survives short, "#" and
// undocumented lines, but a documented typed command replaces it. hide() ends either.
//
// Settings: "manPageEnabled" and "manPageAutoShowEnabled" (true unless a stored Boolean says
// otherwise), "manPageDisplayMode" ("popover" or "sidePanel" exactly; anything else is popover).
//
// Main thread only; the timers run on the given clock.
class ManPageService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool autoShowEnabled READ autoShowEnabled WRITE setAutoShowEnabled NOTIFY autoShowEnabledChanged)
    Q_PROPERTY(bool isShowingManPage READ isShowingManPage NOTIFY isShowingManPageChanged)
    Q_PROPERTY(ManPageDisplayMode displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)
    Q_PROPERTY(std::optional<CommandDescription> currentManPage READ currentManPage NOTIFY currentManPageChanged)

public:
    static inline const QString enabledDefaultsKey = QStringLiteral("manPageEnabled");
    static inline const QString displayModeDefaultsKey = QStringLiteral("manPageDisplayMode");
    static inline const QString autoShowDefaultsKey = QStringLiteral("manPageAutoShowEnabled");
    static constexpr std::chrono::milliseconds debounceInterval{300};
    static constexpr std::chrono::milliseconds autoHideInterval{500};

    // No defaults: the standard user defaults; no descriptions: the shared ones; no clock: the
    // system clock.
    explicit ManPageService(UserDefaults* defaults = nullptr, const CommandDescriptionService* descriptions = nullptr,
                            Clock* clock = nullptr, QObject* parent = nullptr);
    ~ManPageService() override;

    // The process-wide service, made on first use.
    static ManPageService& shared();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool autoShowEnabled() const { return m_autoShowEnabled; }
    void setAutoShowEnabled(bool enabled);
    ManPageDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(ManPageDisplayMode mode);
    bool isShowingManPage() const { return m_isShowingManPage; }
    // The page shown, or last shown.
    std::optional<CommandDescription> currentManPage() const { return m_currentManPage; }
    // The page on screen was opened by typing, not on request.
    bool wasAutoShown() const { return m_wasAutoShown; }
    std::optional<QString> pendingCommand() const { return m_pendingCommand; }

    // The line being typed changed.
    void updateCurrentCommand(const QString& commandLine);
    // Shows the description of `commandLine` on request; nothing when switched off, when the
    // line is blank or when no description matches.
    void showFor(const QString& commandLine);
    // Ends the presentation; the last page is kept.
    void hide();

    // The debounced lookup and the delayed hide check (run by the timers).
    void checkAndShowManPage();
    void checkAutoHideNow();

    // Usage, options or examples present (an empty list or text counts).
    static bool hasDocumentation(const CommandDescription& description);
    // Trimmed of blanks, tabs and the other space separators, not of line breaks.
    static QString trimmedOfSpaces(const QString& text);

Q_SIGNALS:
    void isEnabledChanged();
    void autoShowEnabledChanged();
    void isShowingManPageChanged();
    void displayModeChanged();
    void currentManPageChanged();

private:
    std::optional<CommandDescription> lookUp(const QString& line) const;
    void present(const CommandDescription& description, bool automatically);
    void scheduleAutoHideCheck();
    bool commandStillResolves() const;
    void setShowing(bool showing);

    UserDefaults* m_defaults;
    const CommandDescriptionService* m_descriptions;
    bool m_enabled = true;
    bool m_autoShowEnabled = true;
    bool m_isShowingManPage = false;
    bool m_wasAutoShown = false;
    ManPageDisplayMode m_displayMode = ManPageDisplayMode::popover;
    std::optional<CommandDescription> m_currentManPage;
    std::optional<QString> m_pendingCommand;
    std::unique_ptr<ClockTimer> m_debounceTimer;
    std::unique_ptr<ClockTimer> m_autoHideTimer;
};
