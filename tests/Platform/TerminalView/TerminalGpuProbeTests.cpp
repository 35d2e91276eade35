#include "Platform/TerminalView/TerminalGpuProbe.h"

#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "support/ScopedGpuProbe.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

TEST(TerminalGpuProbeTest, SoftwareRasterisersAreNoGpu)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) Iris(R) Xe Graphics)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalGpuProbe::isSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

TEST(TerminalGpuProbeTest, OnlyHardwareOpenGlIsAGpuAndAnyOpenGlCanRunASurface)
{
    const struct {
        TerminalGpuProbe::Kind kind;
        bool gpu;
    } cases[] = {{TerminalGpuProbe::Kind::Hardware, true}, {TerminalGpuProbe::Kind::Software, false}, {TerminalGpuProbe::Kind::None, false}};
    const bool machineRuns = TerminalGpuSurface::canRun();
    for (const auto& c : cases) {
        const ScopedGpuProbe gpu(c.kind);
        QString reason;
        EXPECT_EQ(TerminalGpuSurface::isAvailable(&reason), c.gpu);
        EXPECT_EQ(reason.isEmpty(), c.gpu);
        // Whether a surface can be made is the machine's answer, never the double's.
        EXPECT_EQ(TerminalGpuSurface::canRun(), machineRuns);
    }
}

TEST(TerminalGpuProbeTest, TheMachineIsProbedForReal)
{
    const TerminalGpuProbe::Result& machine = TerminalGpuProbe::machine();
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        // No OpenGL widget can be shown there, even where a context could be made through an
        // X display: no context is made at all.
        EXPECT_EQ(machine.kind, TerminalGpuProbe::Kind::None);
        EXPECT_TRUE(machine.renderer.isEmpty());
        EXPECT_TRUE(machine.reason.contains(QStringLiteral("offscreen"))) << machine.reason.toStdString();
        return;
    }
    if (!qEnvironmentVariableIsSet("QUILLORA_REQUIRE_OPENGL"))
        GTEST_SKIP() << "on " << QGuiApplication::platformName().toStdString() << ": " << machine.renderer.toStdString();
    // Under Xvfb OpenGL is Mesa's software rasteriser: OpenGL, but no GPU.
    EXPECT_EQ(machine.kind, TerminalGpuProbe::Kind::Software) << machine.renderer.toStdString();
    EXPECT_TRUE(TerminalGpuProbe::isSoftwareRenderer(machine.renderer)) << machine.renderer.toStdString();
    EXPECT_TRUE(machine.reason.contains(machine.renderer));
    EXPECT_TRUE(TerminalGpuSurface::canRun());
    EXPECT_FALSE(TerminalGpuSurface::isAvailable());
}

} // namespace
