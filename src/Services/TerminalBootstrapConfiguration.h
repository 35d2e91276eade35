#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Where the pieces of the local shell integration are, and the launch nonce that signs its
// messages. Resolved once per application launch by the session store and handed to every
// terminal controller, which gives each shell it starts a nonce of its own.
//
// Absent when the bootstrap script does not ship; shells then run without integration.
struct TerminalBootstrapConfiguration {
    static inline const QString defaultSystemAutosuggestionsScript =
        QStringLiteral("/usr/share/zsh-autosuggestions/zsh-autosuggestions.zsh");

    // "history/zsh_history" in the support folder: the history every local shell writes.
    QString historyFilePath;
    // The resource "quillora_bootstrap.zsh".
    QString bootstrapScriptPath;
    // zsh-autosuggestions: the resource in "vendor", else at the top level of the resources,
    // else the system's copy; empty when none exists.
    QString autosuggestionsScriptPath;
    // "zsh-startup" in the support folder: the ZDOTDIR of every local shell.
    QString zshStartupDirectoryPath;
    // 32 lowercase hexadecimal digits; the controller replaces it for every shell it starts.
    QString nonce;

    // Finds the scripts among the application's resources (or, when `resourceFolder` is given,
    // in that folder only) and makes a nonce. Nothing is created on disk.
    static std::optional<TerminalBootstrapConfiguration> resolve(
        const QString& appSupportDirectory, const QString& resourceFolder = {},
        const QString& systemAutosuggestionsScript = defaultSystemAutosuggestionsScript);

    // "suggestion-panel-on" in the zsh start-up folder: present while the application's
    // suggestion panel is switched on, so that the shells keep zsh-autosuggestions' grey
    // inline suggestion off meanwhile (the two never show at once).
    QString suggestionPanelFlagPath() const;

    // The integration variables: QUILLORA_HISTORY_FILE, QUILLORA_BOOTSTRAP, ZDOTDIR,
    // QUILLORA_OSC_NONCE_FD, QUILLORA_SUGGESTION_PANEL_FLAG and, when the script exists,
    // QUILLORA_AUTOSUGGESTIONS_FILE.
    //
    // The nonce itself is never in the environment, which any program of the user can read in
    // /proc/<pid>/environ for as long as the shell runs: the shell reads it from the pipe that
    // the controller hands it as descriptor QUILLORA_OSC_NONCE_FD (PseudoTerminal's
    // secretDescriptor), before any file of the user's runs.
    QMap<QString, QString> environment() const;

    // Four 32-bit values from the system's cryptographically secure generator, each written
    // as eight lowercase hexadecimal digits.
    static QString makeNonce();

    bool operator==(const TerminalBootstrapConfiguration&) const = default;
};
