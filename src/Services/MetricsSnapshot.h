#pragma once

#include <QList>

#include <cstdint>

// The figures the activity footer shows: the CPU, memory and energy estimate of one process
// tree over the last interval, with their recent history.
struct MetricsSnapshot {
    // CPU time of the tree per second of elapsed time, 0 to 1 (one core's worth reads 1).
    double cpuUsage = 0;
    // Memory of the tree as a share of the machine's physical memory, 0 to 1.
    double ramUsage = 0;
    std::uint64_t ramUsageBytes = 0;
    // A relative energy estimate, 0.8 × CPU + 0.2 × memory, 0 to 1.
    double powerUsage = 0;
    // The most recent values of the three figures, oldest first.
    QList<double> cpuSeries;
    QList<double> ramSeries;
    QList<double> powerSeries;

    friend bool operator==(const MetricsSnapshot&, const MetricsSnapshot&) = default;
};
