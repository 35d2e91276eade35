#pragma once

#include "Services/TerminalBootstrapConfiguration.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The environment of a session's login shell.
//
// Built from the application's own environment with TERM "xterm-256color" and COLORTERM
// "truecolor"; inside the sandbox also HOME (the effective home), TMPDIR (the private
// temporary folder, where the askpass script makes its reply pipe and where the view looks for
// it) and, when the askpass
// script ships, SSH_ASKPASS and SSH_ASKPASS_REQUIRE "force"; with a bootstrap configuration
// also QUILLORA_ORIGINAL_ZDOTDIR (the user's own start-up folder) and the integration
// variables, which replace inherited values (an inherited ZDOTDIR included); an inherited
// QUILLORA_OSC_NONCE is then dropped, as the nonce goes to the shell on a descriptor. The result
// is a list of "NAME=value" entries in ascending order.
namespace ShellLaunchEnvironment {

struct Inputs {
    QProcessEnvironment inherited;
    // The effective home folder.
    QString home;
    bool isSandboxed = false;
    // Sandbox only: the value of TMPDIR; empty keeps the inherited one.
    QString temporaryDirectory;
    // Sandbox only: the askpass script, empty when it does not ship.
    QString askpassScript;
    std::optional<TerminalBootstrapConfiguration> configuration;
    // Whether a path names a readable file system item.
    std::function<bool(const QString&)> isUsable;
};

QStringList build(const Inputs& inputs);

// The inputs of this process: its environment, SandboxFolderAccess's home and sandbox flag,
// and SandboxAskpassRequest's folder and script.
Inputs current(const std::optional<TerminalBootstrapConfiguration>& configuration);

// The folder whose start-up files the generated ones source:
// - no inherited ZDOTDIR (or an empty one): home;
// - an inherited ZDOTDIR that is the application's own generated folder (it ends in
//   "/Quillora/zsh-startup", one trailing "/" ignored; the application was started from one
//   of its own shells): the inherited QUILLORA_ORIGINAL_ZDOTDIR when it is set, is not such a
//   folder itself and is usable, else home;
// - any other ZDOTDIR: that value when usable, else home.
QString originalStartupDirectory(const QProcessEnvironment& inherited, const QString& home,
                                 const std::function<bool(const QString&)>& isUsable);

// access(R_OK) on the path.
bool isReadablePath(const QString& path);

} // namespace ShellLaunchEnvironment
