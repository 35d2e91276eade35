#pragma once

#include "Platform/ProcessHandle.h"

#include <QStringList>

#include <optional>
#include <sys/types.h>

// An ssh or mosh client running in a terminal's foreground, pinned by a pidfd taken when it
// was found.
struct DetectedRemoteClient {
    pid_t processIdentifier = 0;
    QStringList arguments;
    ProcessHandle::Shared handle;
};

// Finds the remote client in the foreground of a session's terminal.
//
// FIXME: the remote integration widens this to gcloud wrappers and nested clients; for now it
// recognises a process of the foreground group (the shell's own group when the terminal reports
// none) whose program is ssh, autossh, mosh or mosh-client.
namespace RemoteClientDetector {

std::optional<DetectedRemoteClient> detect(int terminalFileDescriptor, pid_t shellProcessIdentifier);

// Whether a program name (the last component of argv[0]) is a remote client.
bool isRemoteClientProgram(const QString& program);

} // namespace RemoteClientDetector
