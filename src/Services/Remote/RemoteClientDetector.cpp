#include "Services/Remote/RemoteClientDetector.h"

#include "Platform/ProcessTable.h"

#include <QFile>

#include <unistd.h>

namespace RemoteClientDetector {

namespace {

QStringList argumentsOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

} // namespace

bool isRemoteClientProgram(const QString& program)
{
    const QString name = program.section(QLatin1Char('/'), -1);
    return name == QLatin1String("ssh") || name == QLatin1String("autossh") || name == QLatin1String("mosh")
        || name == QLatin1String("mosh-client");
}

std::optional<DetectedRemoteClient> detect(int terminalFileDescriptor, pid_t shellProcessIdentifier)
{
    if (terminalFileDescriptor < 0)
        return std::nullopt;
    pid_t group = ::tcgetpgrp(terminalFileDescriptor);
    if (group <= 0)
        group = shellProcessIdentifier;
    if (group <= 0)
        return std::nullopt;
    for (const pid_t pid : ProcessTable::members(group)) {
        if (pid == shellProcessIdentifier)
            continue;
        // The handle first: arguments read while it still names a live process belong to it.
        ProcessHandle::Shared handle = ProcessHandle::open(pid);
        if (!handle)
            continue;
        const QStringList arguments = argumentsOf(pid);
        if (arguments.isEmpty() || !isRemoteClientProgram(arguments.first()) || !handle->exists())
            continue;
        return DetectedRemoteClient{pid, arguments, std::move(handle)};
    }
    return std::nullopt;
}

} // namespace RemoteClientDetector
