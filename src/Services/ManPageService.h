#pragma once

#include "Models/CommandDescription.h"

#include <QObject>
#include <QString>

#include <optional>

class CommandDescriptionService;
class UserDefaults;

// How the documentation of a command is presented: over the terminal, or in the window's side
// column.
enum class ManPageDisplayMode {
    popover,
    sidePanel,
};

// The documentation panel's state as the menus and the main window use it: whether a
// command's description is shown, which one, and where.
//
// This is the service's outline: showFor() looks the command line up in the shipped command
// descriptions and hide() ends the presentation; the automatic showing while typing
// (updateCurrentCommand) waits for the documentation panel to fill it in. It reads
// "manPageEnabled" (default on) and "manPageDisplayMode" ("popover" or "sidePanel", default
// popover) once.
//
// Main thread only.
class ManPageService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShowingManPage READ isShowingManPage NOTIFY isShowingManPageChanged)
    Q_PROPERTY(ManPageDisplayMode displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)
    Q_PROPERTY(std::optional<CommandDescription> currentManPage READ currentManPage NOTIFY currentManPageChanged)

public:
    static inline const QString enabledDefaultsKey = QStringLiteral("manPageEnabled");
    static inline const QString displayModeDefaultsKey = QStringLiteral("manPageDisplayMode");

    // No defaults: the standard user defaults; no descriptions: the shared ones.
    explicit ManPageService(UserDefaults* defaults = nullptr, const CommandDescriptionService* descriptions = nullptr,
                            QObject* parent = nullptr);
    ~ManPageService() override;

    // The process-wide service, made on first use.
    static ManPageService& shared();

    bool isEnabled() const { return m_enabled; }
    bool isShowingManPage() const { return m_isShowingManPage; }
    ManPageDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(ManPageDisplayMode mode);
    std::optional<CommandDescription> currentManPage() const { return m_currentManPage; }

    // Shows the description of `commandLine`; nothing when switched off, when the line is
    // blank or when no description matches.
    void showFor(const QString& commandLine);
    // Ends the presentation.
    void hide();
    // The line being typed changed.
    void updateCurrentCommand(const QString& commandLine);

Q_SIGNALS:
    void isShowingManPageChanged();
    void displayModeChanged();
    void currentManPageChanged();

private:
    UserDefaults* m_defaults;
    const CommandDescriptionService* m_descriptions;
    bool m_enabled = true;
    bool m_isShowingManPage = false;
    ManPageDisplayMode m_displayMode = ManPageDisplayMode::popover;
    std::optional<CommandDescription> m_currentManPage;
};
