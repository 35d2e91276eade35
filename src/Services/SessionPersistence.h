#pragma once

#include "Models/SessionPersistenceSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>

#include <optional>

// The session list file, "sessions.json" in the application's support folder.
//
// The file is one JSON object, pretty-printed with keys in lexicographic order:
//
//     {
//       "selectedSessionID" : "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",   (only while one is selected)
//       "sessions" : [
//         {
//           "codebaseRootBookmarkData" : "<Base64>",     (only with a pinned root that has one)
//           "codebaseRootPath" : "/home/me/project",     (only with a pinned root)
//           "currentDirectoryPath" : "/home/me",
//           "expandedCodebaseRelativePaths" : [ "src" ],  (sorted)
//           "id" : "<upper-case UUID>",
//           "name" : "Terminal 1",
//           "nameLockedByUser" : false,
//           "prefersCodebaseExpanded" : true,
//           "remoteDisplayName" : "build",               (only while a remote session is known)
//           "remoteLaunchCommand" : "ssh build",         (likewise)
//           "sortIndex" : 0
//         }
//       ]
//     }
//
// When reading, "id", "name", "currentDirectoryPath" and "sortIndex" are required (a record
// without one makes the whole file unreadable, as does any other bad record); a missing
// "prefersCodebaseExpanded" reads as true, "nameLockedByUser" as false, the expanded folders
// as none; a null optional value reads as absent; unknown keys are ignored. Anything else out
// of place (a key of the wrong type, an id that is no UUID, bookmark bytes that are not strict
// Base64) makes the whole file unreadable.
//
// Failures are logged under "Quillora.SessionStore".
namespace SessionPersistence {

// The longest session name kept: what the sidebar's name field takes (a line edit's maximum
// length). Longer names are cut to it when written and when read, so a file with a name of
// megabytes cannot stall the start-up.
constexpr qsizetype maximumNameLength = 32767;

// `name` cut to maximumNameLength characters (never inside a surrogate pair).
QString cappedName(const QString& name);

// The file's bytes for `snapshot`.
QByteArray encode(const SessionPersistenceSnapshot& snapshot);

// The snapshot in `document`, records in file order with their stored values; absent, with
// `error` set, when the document does not have the file's shape.
std::optional<SessionPersistenceSnapshot> decode(const QJsonDocument& document, QString* error = nullptr);

// Writes `snapshot` to `path` atomically (a reader never sees a partial file; on failure the
// previous file stays as it was). On failure logs "Failed to persist sessions: ..." and
// returns the error description.
//
// When `path` is a symbolic link (a user who keeps the file elsewhere, in a synchronised
// folder say), the link stays: the file it leads to is what is replaced atomically, and the
// log says so once per run.
std::optional<QString> save(const SessionPersistenceSnapshot& snapshot, const QString& path);

// The file a save replaces: `path` made absolute, or when it is a symbolic link the file at
// the end of its links (which need not exist yet). A chain of more than 40 links, or one that
// cannot be read, gives `path` itself.
QString writeTarget(const QString& path);

// Moves an unreadable file aside, next to itself, as "<name>.corrupt-<stamp>" where the stamp
// is `now` in UTC with ":" written as "-" (2026-12-15T04-58-38Z); when that name is taken,
// "-1", "-2", ... are appended to it. Never replaces an existing file. Returns the new path,
// or absent with `error` set when the move failed.
std::optional<QString> quarantineCorruptFile(const QString& path, const QDateTime& now, QString* error = nullptr);

enum class LoadOutcome {
    Missing,           // no file: nothing to restore
    Loaded,            // the snapshot was read
    Quarantined,       // the file did not decode and was moved aside
    KeptUnreadable,    // the file could not be read (permissions, I/O error): left in place
    KeptUnmovable,     // the file did not decode and could not be moved aside: left in place
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Missing;
    // For Loaded: records ordered by "sortIndex" (a stable sort, so equal indices keep their
    // file order), each record's expanded folders sanitised and sorted. Empty otherwise.
    SessionPersistenceSnapshot snapshot;
    QString quarantinedTo;  // for Quarantined
    QString error;          // why the file could not be used

    // True when the file at the path holds sessions that were not restored and is still there:
    // nothing may be written over it during this run, or they would be lost.
    bool mustNotOverwrite() const
    {
        return outcome == LoadOutcome::KeptUnreadable || outcome == LoadOutcome::KeptUnmovable;
    }
};

// Reads the file at `path` at start-up: a file that does not decode is moved aside (with `now`
// in its new name); one that cannot be read at all is left alone. Logs what happened.
LoadResult load(const QString& path, const QDateTime& now);

} // namespace SessionPersistence
