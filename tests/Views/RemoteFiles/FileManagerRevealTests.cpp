/*
 * Checks how a local file is shown in the desktop's file manager, over a message bus private to
 * each test. One test registers a fake service that records the URIs it receives; the other
 * registers none, so reveal has to fall back to the folder callback. Both callbacks note their
 * argument and return true, which tells the two routes apart.
 */
#include "Platform/FileManagerReveal.h"

#include "support/PrivateDBus.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QObject>
#include <QStringList>

namespace {

// The desktop file manager's reveal interface, recording what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown() const
    {
        // Keeps this read from overlapping an append that ShowItems makes on another thread.
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_shown += uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

TEST(FileManagerReveal, AsksTheFileManagerToSelectTheItem)
{
    PrivateDBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    auto* manager = new FakeFileManager;
    ASSERT_TRUE(bus.serve(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                          manager));
    QStringList opened;
    EXPECT_TRUE(FileManagerReveal::reveal(QStringLiteral("/home/u/Downloads/my report.pdf"), bus.clientConnection(),
                                          [&opened](const QString& folder) {
                                              opened.append(folder);
                                              return true;
                                          }));
    // The path travels as a file URI, so the space in the name arrives as %20.
    EXPECT_EQ(manager->shown(), QStringList{"file:///home/u/Downloads/my%20report.pdf"});
    EXPECT_TRUE(opened.isEmpty());
}

TEST(FileManagerReveal, OpensTheFolderWhereNoFileManagerAnswers)
{
    PrivateDBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    QStringList opened;
    EXPECT_TRUE(FileManagerReveal::reveal(QStringLiteral("/home/u/Downloads/notes.txt"), bus.clientConnection(),
                                          [&opened](const QString& folder) {
                                              opened.append(folder);
                                              return true;
                                          }));
    // The callback gets the containing folder as a plain path, with the file name cut off and no
    // file scheme.
    EXPECT_EQ(opened, QStringList{"/home/u/Downloads"});
}

} // namespace

#include "FileManagerRevealTests.moc"
