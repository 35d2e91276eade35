#pragma once

#include <QString>

#include <optional>

// The working directory a local shell reports with OSC 7 ("file://host/path" with the path
// percent-encoded, or a plain absolute path).
//
// Only a report of this machine counts: the host must be empty, "localhost" or this machine's
// host name, so a remote shell's report (which names its own host) or a file printed to the
// terminal cannot move the session elsewhere. The path must name an existing folder; the
// result is its canonical path (links resolved).
namespace WorkingDirectoryReport {

// The folder of `location`, absent when the report is not a usable local folder. A file URL
// whose path holds unencoded characters (a space) is accepted; a relative path is not.
std::optional<QString> directory(const QString& location, const QString& localHostName);

// directory() with the machine's host name.
std::optional<QString> directory(const QString& location);

} // namespace WorkingDirectoryReport
