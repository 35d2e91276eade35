#pragma once

#include <QString>

// Names of downloads in progress. A download is written into a hidden file beside the file it
// becomes, ".quillora-download-<pid>-<8 hex digits>-<name>", and renamed into place when it is
// complete, so a download cut short (the program killed, the connection lost) never leaves a
// file under the name it was to get, and a later start finds what an earlier run left behind
// by its name and by its run's process id.
namespace PartialDownloads {

// A fresh name in the folder of `target` for a download that becomes `target`.
QString pathBeside(const QString& target);
// The same kind of name in `folder`, for a download whose target's folder takes no file.
QString pathIn(const QString& folder, const QString& target);

// Whether `fileName` names a download in progress of a run that has ended: its process is gone,
// or the number now belongs to a program other than this one.
bool isLeftover(const QString& fileName);

// Removes the leftovers of earlier runs directly in `folder` (and below it when `recursive`,
// never through a symbolic link). With `withBareUuids`, files named by a bare UUID go as well:
// the names under which earlier versions kept downloads in progress in a private folder.
// Returns how many files were removed.
int removeLeftovers(const QString& folder, bool recursive, bool withBareUuids = false);

} // namespace PartialDownloads
