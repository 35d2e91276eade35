// Drops onto a pane whose session runs a real login zsh with the shell integration: what is
// typed must reach zsh as exactly the dropped name, whatever the name holds.
#include "Models/TerminalSession.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/QtPrinters.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionStore.h"
#include "Views/Terminal/TerminalContainerView.h"
#include "Views/Terminal/TerminalHostView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

constexpr int shellTimeoutMs = 15000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void dropOn(TerminalHostView* host, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drop goes to the widget that took the drag when it entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

TEST(RealShellDrop, zshReadsTheDroppedPathAsTheExactNameAndChangesIntoAFolderAtItsPrompt)
{
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = QDir(root.path()).canonicalPath();
    // A space, a quote, a control character that would be a key if typed raw, and a newline.
    const QString name = QStringLiteral("a b'c\x01" "d\nz.txt");
    const QString path = work + '/' + name;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << "the file system refused the name";
        file.write("content\n");
    }
    const QString folder = work + QStringLiteral("/dir 'q x");
    ASSERT_TRUE(QDir().mkpath(folder));

    // The store as the application makes it: login shells with the shipped integration.
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    SSHPreferences ssh(defaults);
    SessionStore::Options options;
    options.appSupportDirectory = work + QStringLiteral("/support");
    options.defaults = &defaults;
    options.sshPreferences = &ssh;
    SessionStore store(options);
    ASSERT_TRUE(store.bootstrapConfiguration()) << "the bootstrap script must ship";
    TerminalSession* session = store.sessions().first();
    const QUuid id = session->id();

    TerminalContainerView pane(store, session, QUuid::createUuid());
    pane.resize(800, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isAtIdlePrompt(id); }, shellTimeoutMs)) << "no prompt from zsh";

    // The file goes in as one quoted word after a typed "f=".
    ASSERT_TRUE(store.sendText(QStringLiteral("f="), id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->currentCommand() == QLatin1String("f="); }, shellTimeoutMs));
    EXPECT_FALSE(store.isAtIdlePrompt(id));
    dropOn(pane.hostView(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->currentCommand().size() > 2; }, shellTimeoutMs));
    EXPECT_FALSE(session->currentCommand().contains(QChar(0x01))) << "the control character was not typed raw";

    const QString names = work + QStringLiteral("/name.out");
    const QString copy = work + QStringLiteral("/copy.out");
    ASSERT_TRUE(store.sendText(QStringLiteral("; print -rn -- \"$f\" > '%1'; cp -- \"$f\" '%2'").arg(names, copy), id,
                               {.before = {}, .pressesReturn = true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(copy).exists() && store.isAtIdlePrompt(id); }, shellTimeoutMs))
        << "zsh did not find the dropped file";
    EXPECT_EQ(readFile(names), QFile::encodeName(path));
    EXPECT_EQ(readFile(copy), "content\n");

    // At the idle, empty prompt a folder is changed into at once.
    dropOn(pane.hostView(), folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->currentDirectory() == folder; }, shellTimeoutMs))
        << "now in " << session->currentDirectory().toStdString();
}

} // namespace
