#pragma once

#include <QString>

class RemoteSessionState;
class TerminalSession;

// The short texts the sidebar row and the window subtitle show for a session.
namespace SessionDisplayText {

// A local folder with the home folder written as "~": `home` itself gives "~", a folder below
// it "~/..." ; any other path (also one that merely begins with the home's text) stays whole.
QString abbreviatedLocalPath(const QString& path, const QString& home);

// Where a session is: for a remote session the host (the remote display name, else "remote"),
// followed by ":" and the remote working directory when one is known; for a local session its
// folder, abbreviated against `home`.
QString directory(const TerminalSession& session, const RemoteSessionState* remote, const QString& home);

// The help of the SSH badge: "Connected to " and the first known of the launch destination,
// the remote display name, or "a remote host".
QString remoteBadgeHelp(const TerminalSession& session, const RemoteSessionState* remote);

} // namespace SessionDisplayText
