#include "Services/SessionStorage.h"

#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcStorage, "Quillora.SessionStore")

// The nonce that signs the integration's messages is not in the environment (a process's
// start environment stays readable in /proc/<pid>/environ for its whole life): it waits in a
// pipe on descriptor QUILLORA_OSC_NONCE_FD. Here, before any file of the user's runs, it is
// read into an unexported variable and the descriptor is closed, so no program of the session
// gets either. Without it the integration stays silent. The askpass helper of a sandboxed
// session is started by ssh, which passes no descriptor on, so there the nonce is exported for
// it; elsewhere a nonce inherited in the environment is dropped.
const char* const takeNonce =
    "if [[ ${QUILLORA_OSC_NONCE_FD-} == [3-9] ]]; then\n"
    "  typeset -g __quillora_nonce=\n"
    "  IFS= read -r -t 1 -u ${QUILLORA_OSC_NONCE_FD} __quillora_nonce 2>/dev/null\n"
    "  { exec {QUILLORA_OSC_NONCE_FD}<&- } 2>/dev/null\n"
    "fi\n"
    "unset QUILLORA_OSC_NONCE_FD\n"
    "if [[ -z ${SSH_ASKPASS_REQUIRE-} || ${SSH_ASKPASS-} != */quillora_askpass.zsh ]]; then\n"
    "  unset QUILLORA_OSC_NONCE\n"
    "elif [[ -n ${__quillora_nonce-} ]]; then\n"
    "  export QUILLORA_OSC_NONCE=${__quillora_nonce}\n"
    "fi\n";

// Remembers the folder this file was read from, before the user's file may change ZDOTDIR.
const char* const rememberStartupFolder = "quillora_startup_dir=\"${ZDOTDIR-}\"\n";

const char* const sourceUserFile =
    "original_zdotdir=\"${QUILLORA_ORIGINAL_ZDOTDIR:-$HOME}\"\n"
    "original_file=\"${original_zdotdir}/%1\"\n"
    "if [[ -f \"${original_file}\" ]]; then\n"
    "  source \"${original_file}\"\n"
    "fi\n";

// When the user's file moved ZDOTDIR, the user's later files are read from the new folder,
// while zsh keeps reading ours; the bootstrap script restores the user's value.
const char* const keepStartupFolder =
    "if [[ -n \"${quillora_startup_dir}\" && \"${ZDOTDIR-}\" != \"${quillora_startup_dir}\" ]]; then\n"
    "  quillora_user_zdotdir=\"${ZDOTDIR-}\"\n"
    "  export QUILLORA_ORIGINAL_ZDOTDIR=\"${ZDOTDIR:-$HOME}\"\n"
    "  export ZDOTDIR=\"${quillora_startup_dir}\"\n"
    "fi\n";

const char* const sourceBootstrap =
    "if [[ -n \"${QUILLORA_BOOTSTRAP:-}\" ]]; then\n"
    "  if [[ -f \"${QUILLORA_BOOTSTRAP}\" ]]; then\n"
    "    source \"${QUILLORA_BOOTSTRAP}\"\n"
    "  else\n"
    "    print -ru2 -- \"Quillora: bootstrap script not found at ${QUILLORA_BOOTSTRAP}; shell integration is "
    "disabled.\"\n"
    "  fi\n"
    "fi\n";

bool makeFolder(const QString& path, QString* error)
{
    if (QDir().mkpath(path) && QFileInfo(path).isDir())
        return true;
    if (error)
        *error = QStringLiteral("Could not create the folder %1").arg(Log::privateText(path));
    return false;
}

} // namespace

namespace SessionStorage {

QStringList zshStartupFileNames()
{
    return {QStringLiteral(".zshenv"), QStringLiteral(".zprofile"), QStringLiteral(".zshrc"),
            QStringLiteral(".zlogin"), QStringLiteral(".zlogout")};
}

QByteArray zshStartupFileText(const QString& fileName)
{
    const bool followsMovedZdotdir = fileName == QLatin1String(".zshenv") || fileName == QLatin1String(".zprofile");
    QByteArray text;
    if (fileName == QLatin1String(".zshenv"))
        text += takeNonce;
    if (followsMovedZdotdir)
        text += rememberStartupFolder;
    text += QString::fromLatin1(sourceUserFile).arg(fileName).toUtf8();
    if (followsMovedZdotdir)
        text += keepStartupFolder;
    if (fileName == QLatin1String(".zshrc"))
        text += sourceBootstrap;
    return text;
}

bool installZshStartupFiles(const TerminalBootstrapConfiguration& configuration, QString* error)
{
    for (const QString& name : zshStartupFileNames()) {
        QSaveFile file(configuration.zshStartupDirectoryPath + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(zshStartupFileText(name)) < 0 || !file.commit()) {
            if (error)
                *error = QStringLiteral("Could not write %1: %2").arg(Log::privateText(file.fileName()), file.errorString());
            return false;
        }
    }
    return true;
}

bool migrateLegacyHistoryIfNeeded(const QString& legacyHistoryFile, const TerminalBootstrapConfiguration& configuration,
                                  QString* error)
{
    if (QFileInfo::exists(configuration.historyFilePath) || !QFileInfo(legacyHistoryFile).isFile())
        return true;
    QFile legacy(legacyHistoryFile);
    if (legacy.copy(configuration.historyFilePath))
        return true;
    if (error)
        *error = QStringLiteral("Could not copy the legacy history: %1").arg(legacy.errorString());
    return false;
}

bool bootstrapStorage(const QString& appSupportDirectory, const QString& legacyHistoryFile,
                      const std::optional<TerminalBootstrapConfiguration>& configuration)
{
    QString error;
    const bool prepared = [&] {
        if (!makeFolder(appSupportDirectory, &error))
            return false;
        if (!configuration)
            return true;
        return makeFolder(QFileInfo(configuration->historyFilePath).path(), &error)
            && makeFolder(configuration->zshStartupDirectoryPath, &error)
            && installZshStartupFiles(*configuration, &error)
            && migrateLegacyHistoryIfNeeded(legacyHistoryFile, *configuration, &error);
    }();
    if (!prepared)
        qCCritical(lcStorage, "Failed to prepare app support storage: %s", qUtf8Printable(error));
    return prepared;
}

} // namespace SessionStorage
