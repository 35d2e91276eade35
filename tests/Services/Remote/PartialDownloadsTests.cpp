/*
 * Checks the names given to unfinished downloads and the cleanup of those that ended runs left
 * behind. Such a name carries a process id, so the tests need three sorts of id: this process, a
 * child that has ended and been collected, and process 1, which runs but is another program. The
 * cleanup test fills a temporary folder with files under such names beside ordinary ones. It then
 * runs the removal twice, first narrow and then wide, and compares what is left.
 */
#include "RemoteShellPrinters.h"
#include "Services/Remote/PartialDownloads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of a process that has ended and been collected.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("part");
}

TEST(PartialDownloads, aNameBesideTheTargetIsHiddenAndNamesThisRun)
{
    const QString partial = PartialDownloads::pathBeside(QStringLiteral("/home/u/Downloads/report.pdf"));
    EXPECT_EQ(QFileInfo(partial).absolutePath(), QStringLiteral("/home/u/Downloads"));
    EXPECT_TRUE(QFileInfo(partial).fileName().startsWith(QStringLiteral(".quillora-download-%1-").arg(::getpid())));
    EXPECT_TRUE(partial.endsWith(QStringLiteral("-report.pdf")));
    // The same target gives a new name on each of these calls, so two downloads of one file do not
    // share a partial file.
    EXPECT_NE(partial, PartialDownloads::pathBeside(QStringLiteral("/home/u/Downloads/report.pdf")));
    EXPECT_FALSE(PartialDownloads::isLeftover(QFileInfo(partial).fileName())) << "this run's own download";
    // A long name is cut to what a file system takes.
    const QString longName = PartialDownloads::pathBeside(QStringLiteral("/d/") + QString(300, QLatin1Char('x')));
    EXPECT_LE(QFile::encodeName(QFileInfo(longName).fileName()).size(), 255);
}

TEST(PartialDownloads, removesWhatEndedRunsLeftAndNothingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString ended = QStringLiteral(".quillora-download-%1-0123abcd-big.iso").arg(endedProcess());
    // The number of a running program that is not this one: the run that used it has ended.
    const QString reused = QStringLiteral(".quillora-download-1-0123abcd-notes.txt");
    const QString running = QFileInfo(PartialDownloads::pathBeside(folder.filePath("mine.txt"))).fileName();
    const QString uuid = QStringLiteral("0b3a1f5e-61a4-4c3e-9a55-3d2c1f0e9b7a");
    for (const QString& name : {ended, reused, running, uuid, QStringLiteral("report.pdf"),
                                QStringLiteral(".quillora-download-notes"), QStringLiteral("sub/") + ended}) {
        QDir().mkpath(QFileInfo(folder.filePath(name)).absolutePath());
        // An ASSERT inside touch only leaves touch itself; this wrapper makes a failed write stop
        // the test too.
        ASSERT_NO_FATAL_FAILURE(touch(folder.filePath(name)));
    }
    // A link under such a name is not followed or removed.
    ASSERT_TRUE(QFile::link(folder.filePath("report.pdf"), folder.filePath(".quillora-download-1-00000000-link")));

    // The two are the ended and the reused name. The copy in sub, the bare uuid and the dotted
    // name without a process id all stay.
    EXPECT_EQ(PartialDownloads::removeLeftovers(folder.path(), false), 2);
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList expected{".quillora-download-1-00000000-link", ".quillora-download-notes", running, uuid, "report.pdf"};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("sub/" + ended))) << "only the folder itself unless recursive";

    // Two again, but others: the copy in sub, reached by the recursive search, and the uuid file,
    // which the third argument brings in.
    EXPECT_EQ(PartialDownloads::removeLeftovers(folder.path(), true, true), 2);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("sub/" + ended)));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(uuid)));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(running)));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("report.pdf")));
}

} // namespace
