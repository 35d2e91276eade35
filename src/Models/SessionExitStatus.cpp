#include "Models/SessionExitStatus.h"

#include <csignal>
#include <cstring>

QString SessionExitStatus::signalDescription(int signal)
{
    // sigdescr_np() is the untranslated, thread-safe table lookup; it knows no real-time
    // signals, which strsignal() would name the same way as here.
    if (const char* description = ::sigdescr_np(signal))
        return QString::fromUtf8(description);
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return QStringLiteral("Real-time signal %1").arg(signal - SIGRTMIN);
    return QStringLiteral("unknown");
}

QString SessionExitStatus::summary() const
{
    if (!rawStatus || (*rawStatus & 0x7F) == 0x7F)
        return QStringLiteral("The shell stopped unexpectedly.");
    const int signal = *rawStatus & 0x7F;
    if (signal != 0)
        return QStringLiteral("The shell was stopped by signal %1 (%2).").arg(signal).arg(signalDescription(signal));
    const int code = (*rawStatus >> 8) & 0xFF;
    if (code == 0)
        return QStringLiteral("The shell exited.");
    return QStringLiteral("The shell exited with code %1.").arg(code);
}
