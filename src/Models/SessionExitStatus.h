#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How a session's shell ended, kept while the session stays open with its exit banner.
struct SessionExitStatus {
    // The raw wait status as waitpid() reported it; absent when none was reported.
    std::optional<std::int32_t> rawStatus;

    // The banner text:
    //   no status, or a stopped-process status   "The shell stopped unexpectedly."
    //   ended by signal N                        "The shell was stopped by signal N (<description>)."
    //   exit code 0                              "The shell exited."
    //   exit code C                              "The shell exited with code C."
    QString summary() const;

    // The system's description of a signal, "unknown" when it has none.
    static QString signalDescription(int signal);

    friend bool operator==(const SessionExitStatus&, const SessionExitStatus&) = default;
};
