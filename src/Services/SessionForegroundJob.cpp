#include "Services/SessionForegroundJob.h"

#include "Platform/ProcessTable.h"
#include "Services/SandboxFolderAccess.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// The kernel keeps at most 15 bytes of a command name.
constexpr qsizetype kCommandNameLimit = 15;
constexpr qsizetype kDisplayLimit = 32;

QString baseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

std::optional<SessionForegroundJob> SessionForegroundJob::resolve(int terminalFd, pid_t shellPid)
{
    return resolve(terminalFd, shellPid, SandboxFolderAccess::isSandboxed());
}

std::optional<SessionForegroundJob> SessionForegroundJob::resolve(int terminalFd, pid_t shellPid, bool sandboxed)
{
    if (terminalFd < 0)
        return std::nullopt;
    const pid_t group = ::tcgetpgrp(terminalFd);
    if (group > 0) {
        if (group == shellPid)
            return std::nullopt;
        return SessionForegroundJob{group, displayName(group)};
    }
    if (!sandboxed || shellPid <= 0)
        return std::nullopt;
    for (const pid_t member : ProcessTable::members(shellPid)) {
        if (member != shellPid)
            return SessionForegroundJob{member, displayName(member)};
    }
    return std::nullopt;
}

QString SessionForegroundJob::displayName(pid_t pid)
{
    return displayName(processName(pid));
}

QString SessionForegroundJob::displayName(const std::optional<QString>& processName)
{
    const QString name = processName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return QStringLiteral("a command");
    const QList<uint> codePoints = name.toUcs4();
    if (codePoints.size() <= kDisplayLimit)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kDisplayLimit - 1)
        + QChar(0x2026);
}

std::optional<QString> SessionForegroundJob::processName(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = comm.readAll();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString name = QString::fromUtf8(bytes);
    if (bytes.size() < kCommandNameLimit)
        return name;

    // The name may have been cut short: prefer the executable's or the first argument's name
    // when it begins with the cut name.
    QStringList candidates;
    candidates.append(baseName(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray arguments = cmdline.read(4096);
        candidates.append(baseName(QFile::decodeName(arguments.left(arguments.indexOf('\0')))));
    }
    for (const QString& candidate : candidates) {
        if (candidate.size() > name.size() && candidate.startsWith(name))
            return candidate;
    }
    return name;
}
