#pragma once

#include "Platform/TerminalView/TerminalGpuProbe.h"

// Puts a GPU probe result of the test's own in place of the machine's for its lifetime, and
// the machine's back after it.
class ScopedGpuProbe {
public:
    explicit ScopedGpuProbe(TerminalGpuProbe::Kind kind, const QString& renderer = {})
    {
        TerminalGpuProbe::Result result;
        result.kind = kind;
        result.renderer = renderer;
        if (kind != TerminalGpuProbe::Kind::Hardware)
            result.reason = QStringLiteral("no GPU in this test");
        TerminalGpuProbe::setResultForTesting(result);
    }
    ~ScopedGpuProbe() { TerminalGpuProbe::setResultForTesting(std::nullopt); }
    ScopedGpuProbe(const ScopedGpuProbe&) = delete;
    ScopedGpuProbe& operator=(const ScopedGpuProbe&) = delete;
};
