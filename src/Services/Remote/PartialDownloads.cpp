/*
 * Builds the names of unfinished downloads and later finds and deletes those whose process has
 * ended. The process id written into a name is what isLeftover reads back, so ownership needs no
 * record besides the file name itself.
 */
#include "Services/Remote/PartialDownloads.h"

#include "Services/Remote/RemoteShellScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace PartialDownloads {

namespace {

// The pattern in isLeftover spells this text out again, so both must change together.
const QString prefix = QStringLiteral(".quillora-download-");
// A file name may take this many bytes on the file systems in use.
constexpr qsizetype nameLimit = 255;

QString partialName(const QString& target)
{
    QString name = prefix + QString::number(::getpid()) + QLatin1Char('-') + RemoteShellScript::makeToken(8)
        + QLatin1Char('-');
    // The target's name only helps a person who sees the file; it is cut to fit.
    QString rest = QFileInfo(target).fileName();
    // The limit is in encoded bytes, not characters, so the length is measured anew after each
    // cut. With a four-digit process id the fixed part takes 33 bytes, leaving 222 for the
    // target's name.
    while (!rest.isEmpty() && QFile::encodeName(name + rest).size() > nameLimit)
        rest.chop(1);
    return name + rest;
}

// The program running as `pid`, as the kernel names it; empty when there is none.
QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

} // namespace

QString pathBeside(const QString& target)
{
    return pathIn(QFileInfo(target).absolutePath(), target);
}

// Only composes a path; no file is created here.
QString pathIn(const QString& folder, const QString& target)
{
    return QDir(folder).filePath(partialName(target));
}

bool isLeftover(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.quillora-download-([0-9]+)-[0-9a-f]{8}-"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok);
    // No process can have such a number. Zero must not reach kill below either, where it would
    // mean the caller's whole process group.
    if (!ok || pid <= 0 || pid > INT_MAX)
        return true;
    if (pid == ::getpid())
        return false;
    // Signal 0 only tests for existence; EPERM means the process exists but belongs to another
    // user.
    const bool running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return !running || programOf(pid) != programOf(::getpid());
}

int removeLeftovers(const QString& folder, bool recursive, bool withBareUuids)
{
    int removed = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString name = file.fileName();
        // A bare UUID carries no process id, so it is matched by form alone. The length of 36
        // rules out the form in braces, which fromString also accepts.
        const bool leftover = isLeftover(name) || (withBareUuids && !QUuid::fromString(name).isNull()
                                                   && name.size() == 36);
        if (leftover && !file.isSymLink() && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace PartialDownloads
