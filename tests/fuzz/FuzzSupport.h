#pragma once

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

// Shared set-up of the fuzz targets.
namespace FuzzSupport {

// Log lines about bad input are expected by the thousand; they only slow the run down.
inline void silenceLogging()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
}

// A small deterministic generator, so that one input always gives the same run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<std::uint32_t>(m_state >> 11);
    }
    int below(int bound) { return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }

private:
    std::uint64_t m_state;
};

// Stops the run with a finding: the sanitizers and libFuzzer report where.
[[noreturn]] inline void fail() { __builtin_trap(); }

} // namespace FuzzSupport
