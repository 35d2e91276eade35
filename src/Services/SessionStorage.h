#pragma once

#include "Services/TerminalBootstrapConfiguration.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Prepares the application's support folder before any session is restored: the folder
// itself, the folder of the shared shell history and the folder of generated zsh start-up
// files, and moves the history of older versions into place once.
//
// Every local login shell runs with ZDOTDIR at the generated folder. Each generated file
// sources the user's own file of the same name from QUILLORA_ORIGINAL_ZDOTDIR (the home
// folder when that is empty); ".zshrc" then sources the bootstrap script. A user ".zshenv" or
// ".zprofile" that points ZDOTDIR elsewhere is followed for the user's files, while ZDOTDIR is
// put back to the generated folder so the integration still loads; the bootstrap script then
// hands the user's ZDOTDIR back for the rest of the session.
//
// Error texts name paths through Log::privateText(). Main thread, during the session store's
// construction.
namespace SessionStorage {

// ".zshenv", ".zprofile", ".zshrc", ".zlogin", ".zlogout".
QStringList zshStartupFileNames();

// The generated text of one start-up file.
QByteArray zshStartupFileText(const QString& fileName);

// Writes the five files into the configuration's start-up folder, each atomically, replacing
// earlier ones. Stops at the first failure and returns false with `error` set.
bool installZshStartupFiles(const TerminalBootstrapConfiguration& configuration, QString* error = nullptr);

// Copies `legacyHistoryFile` to the configuration's history file when that does not exist
// yet and the legacy file does. The legacy file stays, so this happens at most once.
bool migrateLegacyHistoryIfNeeded(const QString& legacyHistoryFile,
                                  const TerminalBootstrapConfiguration& configuration, QString* error = nullptr);

// The whole preparation: the support folder; with a configuration, the history and start-up
// folders, the start-up files and the history migration. The first failing step ends it and
// is logged as "Failed to prepare app support storage: <error>"; returns whether all ran.
bool bootstrapStorage(const QString& appSupportDirectory, const QString& legacyHistoryFile,
                      const std::optional<TerminalBootstrapConfiguration>& configuration);

} // namespace SessionStorage
