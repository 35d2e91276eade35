#pragma once

#include <QString>

#include <optional>

// What OpenGL this machine offers the GPU renderer, found out once per process.
//
// A GPU means hardware OpenGL: a software rasteriser (Mesa's llvmpipe, softpipe, swrast), as a
// machine without a graphics device gets, draws correctly but spends the CPU on every frame, so
// it counts as no GPU for every automatic choice. It still runs a surface when the user asks for
// the GPU renderer by name. Where the platform cannot show an OpenGL widget in a window at all
// (Qt's offscreen platform, even with an X display around), no OpenGL context is made and the
// answer is None.
//
// Tests put a result of their own in place of the machine's (setResultForTesting): it decides
// what result() says, never whether a real surface can be made (machine()).
class TerminalGpuProbe {
public:
    enum class Kind { None, Software, Hardware };
    struct Result {
        Kind kind = Kind::None;
        // GL_RENDERER of the context, when one was made.
        QString renderer;
        // Why there is no GPU (also for a software rasteriser); empty for hardware.
        QString reason;
    };

    // The test's result when one is set, otherwise the machine's.
    static Result result();
    // The machine's, probed at the first call (creates and drops an OpenGL context).
    static const Result& machine();
    // Puts `result` in place of the machine's for result(); nullopt gives the machine's again.
    static void setResultForTesting(std::optional<Result> result);
    // Whether a GL_RENDERER string names a software rasteriser.
    static bool isSoftwareRenderer(const QString& renderer);
    // Whether hardware OpenGL is possible at all: a test's result is set, or the kernel shows a
    // graphics device (/dev/dri, or NVIDIA's own nodes). Without one the answer is known without
    // making a context, which would load the software rasteriser (tens of MiB, a good part of a
    // second) only to hear that there is no GPU.
    static bool mayHaveHardware();

private:
    static Result probe();
};
