#pragma once

#include <cstdint>
#include <sys/types.h>

// The CPU time and memory of one process at one moment, as the process inspection reads them.
struct ProcessSnapshot {
    pid_t pid = 0;
    // User plus system CPU time since the process started, over all its threads.
    std::uint64_t totalCPUTimeNanos = 0;
    // The process's own memory footprint, or its resident size when the kernel does not
    // report the footprint's parts.
    std::uint64_t memoryBytes = 0;

    friend bool operator==(const ProcessSnapshot&, const ProcessSnapshot&) = default;
};
