#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Prints the runs as the console reporter does and keeps each benchmark's throughput, so that a
// program can print ratios between benchmarks at the end. With repetitions, the median stands
// for the benchmark; without, its run. Names lose their options: "model/ShortLines/80/24/
// min_time:0.500" and "terminal/Crlf/real_time_median" are kept as "model/ShortLines/80/24" and
// "terminal/Crlf".
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            std::string name = run.benchmark_name();
            for (const char* option : {"/min_time", "/real_time"})
                name = name.substr(0, name.find(option));
            if (aggregate || !m_medians.count(name))
                m_rates[name] = it->second;
            if (aggregate)
                m_medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Bytes per second of the benchmark, or 0 when it did not run.
    double rate(const std::string& name) const
    {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_rates;
    std::set<std::string> m_medians;
};
