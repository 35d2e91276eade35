#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Installs a verified release archive and relaunches the application from it.
//
// An installed copy is a relocatable tree kept in versioned folders beside a `current` link:
//
//   ROOT/versions/1.0/bin/quillora, ROOT/versions/1.0/share/quillora/...
//   ROOT/versions/1.1/...
//   ROOT/current -> versions/1.1           what the desktop entry and the user start
//
// An update unpacks the archive into a new versioned folder (every entry checked: no absolute
// paths, no "..", no links that leave the folder, nothing but files, folders and links), then
// hands over to a small script that waits for the running application to quit, switches the
// `current` link in one rename, records the outcome in the result file and starts the new copy.
// The previous version stays until the new one has started. A copy that runs from anywhere else
// (a build tree) installs into the per-user tree; a copy the system's package manager installed
// under /usr is never replaced: it only announces new versions.
class UpdateInstaller {
public:
    enum class Kind {
        VersionedTree,  // running from ROOT/versions/X/bin/quillora with ROOT/current
        SystemPackage,  // under /usr: updates are announced, not installed
        Elsewhere,      // a build tree or a loose copy: updates go to the per-user tree
    };

    // Where the running executable lives and, but for a system package, the tree that an update
    // goes into.
    struct Location {
        Kind kind = Kind::Elsewhere;
        QString root;
    };

    // The file of a release tree that names its version (the version and a newline), written
    // when the release is packed.
    static constexpr const char* versionFile = "share/quillora/version";

    static Location locate(const QString& executablePath);
    // The per-user tree that a copy outside any tree installs into.
    static QString userTreeRoot();

    // Unpacks `archive` (a tar archive, compressed or not) into ROOT/versions/VERSION through a
    // temporary folder beside it, once the tree holds the application and its version file names
    // exactly VERSION. Returns the version folder, or absent with `error` set to the sentence to
    // show and `releaseAtFault` telling a fault of the release itself from one of this machine
    // (a folder that cannot be written).
    static std::optional<QString> unpack(const QString& archive, const QString& root, const QString& version, QString* error,
                                         bool* releaseAtFault = nullptr);

    // Starts the detached script that waits for process `pid` to end, points ROOT/current at
    // versions/VERSION, writes the result file and starts the new copy. False with `error` set
    // when it could not be started.
    static bool startSwitchOver(pid_t pid, const QString& root, const QString& version, QString* error);

    // The result file the script writes: "ok", or "failed: " and a reason.
    static QString resultFilePath();

    // Reads and removes the result file: the reason of a failed installation, absent after a
    // good one or when there is none. A file that cannot be read stays for the next start.
    static std::optional<QString> consumeResult(bool* succeeded = nullptr);

    // After a good installation: removes the version folders of ROOT that `current` no longer
    // names (the running version is kept too).
    static void removeOldVersions(const QString& root, const QString& runningExecutable);

    // The version reduced to ASCII letters, digits, ".", "_" and "-"; empty when nothing is left.
    static QString sanitizedVersion(const QString& version);

    // The fixed text of the switch-over script (values reach it as arguments only).
    static const char* switchOverScript();
};
