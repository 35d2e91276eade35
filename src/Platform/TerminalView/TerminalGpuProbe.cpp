#include "Platform/TerminalView/TerminalGpuProbe.h"

#include "Platform/TerminalView/TerminalGpuSurface.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

namespace {

std::optional<TerminalGpuProbe::Result>& testResult()
{
    static std::optional<TerminalGpuProbe::Result> result;
    return result;
}

} // namespace

TerminalGpuProbe::Result TerminalGpuProbe::result()
{
    if (testResult())
        return *testResult();
    return machine();
}

const TerminalGpuProbe::Result& TerminalGpuProbe::machine()
{
    static const Result result = probe();
    return result;
}

void TerminalGpuProbe::setResultForTesting(std::optional<Result> result)
{
    testResult() = std::move(result);
}

bool TerminalGpuProbe::isSoftwareRenderer(const QString& renderer)
{
    static const QRegularExpression software(QStringLiteral("llvmpipe|softpipe|swrast|software rasteri[sz]er"),
                                             QRegularExpression::CaseInsensitiveOption);
    return software.match(renderer).hasMatch();
}

bool TerminalGpuProbe::mayHaveHardware()
{
    if (testResult())
        return true;
    static const bool device = !QDir(QStringLiteral("/dev/dri")).isEmpty(QDir::System | QDir::NoDotAndDotDot)
        || QFileInfo::exists(QStringLiteral("/dev/nvidia0"));
    return device;
}

TerminalGpuProbe::Result TerminalGpuProbe::probe()
{
    Result result;
    // A QOpenGLWidget is composed into its window through the platform's RHI-based backing
    // store. A platform without one (offscreen) accepts the widget, fails to draw it and then
    // crashes flushing the window: the context below could still be made there (through the X
    // display), so the platform is asked first.
    QPlatformIntegration* const platform = QGuiApplicationPrivate::platformIntegration();
    if (!platform || !platform->hasCapability(QPlatformIntegration::OpenGL)
        || !platform->hasCapability(QPlatformIntegration::RhiBasedRendering)) {
        result.reason = QStringLiteral("The platform \"%1\" cannot show OpenGL in a window").arg(QGuiApplication::platformName());
        return result;
    }
    QOpenGLContext context;
    context.setFormat(TerminalGpuSurface::surfaceFormat());
    if (!context.create()) {
        result.reason = QStringLiteral("No OpenGL context could be created");
        return result;
    }
    const QSurfaceFormat made = context.format();
    if (made.version() < qMakePair(3, 3)) {
        result.reason = QStringLiteral("OpenGL %1.%2 is older than 3.3").arg(made.majorVersion()).arg(made.minorVersion());
        return result;
    }
    QOffscreenSurface surface;
    surface.setFormat(made);
    surface.create();
    if (!context.makeCurrent(&surface)) {
        result.reason = QStringLiteral("The OpenGL context could not be used");
        return result;
    }
    result.renderer = QString::fromLatin1(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    if (isSoftwareRenderer(result.renderer)) {
        result.kind = Kind::Software;
        result.reason = QStringLiteral("OpenGL runs in software (%1)").arg(result.renderer);
    } else {
        result.kind = Kind::Hardware;
    }
    return result;
}
