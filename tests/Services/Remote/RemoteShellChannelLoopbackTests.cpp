// The remote shell channel driven through a real session terminal (a login zsh on a real
// pseudo-terminal) into a real sshd on 127.0.0.1, whose forced command picks the remote shell.
// Time for the channel's rules moves only with the test's ManualClock; the test waits (without
// timing anything) for the real processes to answer.
#include "RemoteShellPrinters.h"
#include "Models/RemoteSessionState.h"
#include "Platform/ManualClock.h"
#include "Platform/Pty/PtyProcess.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/TerminalProcessController.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "support/LoopbackSshd.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Exercises installation, folder listings, transfers, nested shells and edited copies end to end,
// with one machine playing both sides, so a file in the temporary folder is also the remote file.
// The base fixture starts the terminal and types the ssh command; the derived ones bring the
// session to the active state before a test body runs. Tests read results from the shared
// RemoteSessionState and from callbacks. The channel or coordinator holds a raw pointer to the
// controller, so it is shut down and destroyed first. Waiting goes through waitFor, which runs the
// event loop and advances the clock together.
class LoopbackChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A plain local zsh with a known prompt (the test's private home).
        QFile rc(QDir::home().filePath(".zshrc"));
        // Truncating drops whatever an earlier test left in this file, so the prompt is the same
        // for each test.
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rc.write("PS1='local%# '\n");
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed or the test never connected, so the
        // channel may be null here.
        if (channel)
            channel->shutdown();
        // The channel was given the controller's raw pointer, so it has to go before the
        // controller does.
        channel.reset();
        controller.reset();
    }

    // Starts the session, types the ssh command and makes the channel, as the coordinator
    // does when it recognises the client.
    ::testing::AssertionResult connect(const LoopbackSshd& sshd, const QString& prefix = {},
                                       const QStringList& sshOptions = {})
    {
        // Returning an AssertionResult lets the caller stop with ASSERT_TRUE and see the reason.
        // The fatal macros cannot be used in here because they need a function that returns void.
        if (!sshd.isRunning())
            return ::testing::AssertionFailure() << "sshd: " << sshd.errorText().toStdString();
        // The pseudo-terminal, the controller and later the channel all share the one ManualClock,
        // so a single advance moves time for all of them.
        controller = std::make_unique<TerminalProcessController>(
            QDir::homePath(), std::nullopt, TerminalFontChoice::systemMonospaced, 13, TerminalRendererMode::cpu,
            std::make_unique<PtyProcess>(clock), clock);
        ObservableTerminalView* view = controller->terminalView();
        view->resize(900, 500);
        // The shell prints its prompt before the channel exists, so the hook has to accept a null
        // channel. The same goes for the input hook.
        controller->onOutput = [this] {
            if (channel)
                channel->noteOutput();
        };
        controller->onUserInput = [this] {
            if (channel)
                channel->noteInput();
        };
        // zsh expands %# to # for root and to % for other users, so both endings count. The
        // command must not be typed before the shell is ready to read it.
        if (!waitFor([&] { return controller->promptLineSnapshot().text.endsWith(QLatin1String("local#"))
                               || controller->promptLineSnapshot().text.endsWith(QLatin1String("local%")); }))
            return ::testing::AssertionFailure() << "no local prompt: " << screen();
        // The prefix goes straight in front of the command, so it can carry variable assignments
        // for the shell, such as "NAME=value " with its trailing space. The carriage return stands
        // for the Enter key.
        controller->sendUserEquivalentInput((prefix + sshd.sshCommandLine(sshOptions)).toUtf8() + "\r");
        // Made only after the command is typed: until this line the hooks find no channel, so
        // neither the local prompt nor the ssh command is reported to it through them.
        channel = std::make_unique<RemoteShellChannel>(controller.get(), &state, RemoteShellChannel::Configuration{},
                                                       folder.filePath("partial"), clock);
        return ::testing::AssertionSuccess();
    }

    // Runs the event loop and moves the channel's clock on until `done` holds.
    template <typename Condition>
    bool waitFor(Condition done, int timeoutMs = 30000)
    {
        // The limit is in real time, because the processes being waited for do not follow the
        // ManualClock.
        QDeadlineTimer deadline(timeoutMs);
        // The condition is tested before the first wait, so one that already holds returns without
        // moving the clock.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
            // Each round waits about 10 ms of real time and adds 20 ms to the clock, so 50 rounds
            // make one second for the channel. Without this step a rule that depends on elapsed
            // time would never come due.
            clock.advance(20ms);
        }
        return true;
    }

    std::string screen() const
    {
        // Used in failure messages, also before a controller exists, hence the empty string. It
        // holds the prompt line, not the whole screen.
        return controller ? controller->promptLineSnapshot().text.toStdString() : std::string();
    }

    bool isActive() const { return state.integration() == RemoteIntegrationStatus::active(); }

    // Members are destroyed in reverse order, so the clock and the state outlive the controller
    // and the channel that were handed them.
    QTemporaryDir folder;
    ManualClock clock;
    RemoteSessionState state;
    std::unique_ptr<TerminalProcessController> controller;
    std::unique_ptr<RemoteShellChannel> channel;
};

TEST_F(LoopbackChannel, installsIntoBashAndZshWithAnArrowPrompt)
{
    // Both shells start without their startup files, so the account's own settings cannot change
    // the prompt. The UTF-8 locale lets zsh treat the arrow as one character.
    for (const char* shell : {"exec /bin/bash --noprofile --norc -i", "LANG=C.UTF-8 PS1='%~ ❯ ' exec /bin/zsh -f -i"}) {
        SCOPED_TRACE(shell);
        LoopbackSshd sshd({.forceCommand = QString::fromUtf8(shell), .passwordLogins = false});
        ASSERT_TRUE(connect(sshd));
        ASSERT_TRUE(waitFor([&] { return isActive(); })) << "integration: " << int(state.integration().kind) << " "
                                                         << state.integration().text.toStdString() << " / " << screen();
        ASSERT_TRUE(state.identity());
        // The expected shell comes from the command text: only the second command contains "zsh".
        EXPECT_EQ(state.identity()->shell,
                  QByteArray(shell).contains("zsh") ? RemoteShellScript::Shell::Zsh : RemoteShellScript::Shell::Bash);
        // The login has not changed folder, so the first reported working directory must be the
        // home folder.
        EXPECT_EQ(state.workingDirectory(), state.identity()->home);
        // The next round's connect() replaces the controller first, which would leave this channel
        // pointing at a destroyed one. Both are therefore taken down here, in the same order as in
        // TearDown.
        channel->shutdown();
        channel.reset();
        controller.reset();
    }
}

TEST_F(LoopbackChannel, aPasswordQuestionNeverStartsAnInstall)
{
    LoopbackSshd sshd({.forceCommand = {}, .passwordLogins = true});
    // Public keys are turned off and password is the only method left, so the client has to ask.
    // The prefix keeps it from handing the question to an askpass program.
    ASSERT_TRUE(connect(sshd, "SSH_ASKPASS_REQUIRE=never ",
                        {"-o", "PubkeyAuthentication=no", "-o", "PreferredAuthentications=password"}));
    // The client is told to ask for a password on the terminal.
    ASSERT_TRUE(waitFor([&] { return QString::fromStdString(screen()).contains(QLatin1String("password")); }))
        << screen();
    // Jumps well past the time already spent waiting, then lets the event loop run, so an install
    // that only waits for time to pass would show itself now.
    clock.advance(5s);
    QTest::qWait(50);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::connecting());
    // The question still stands on the prompt line: nothing was typed into it as an answer.
    EXPECT_TRUE(controller->promptLineSnapshot().text.contains(QLatin1String("password")));
}

TEST_F(LoopbackChannel, typingBeforeTheInstallAndUnsupportedShellsAreReported)
{
    {
        LoopbackSshd sshd({.forceCommand = QStringLiteral("exec /bin/bash --noprofile --norc -i"), .passwordLogins = false});
        ASSERT_TRUE(connect(sshd));
        // Wait for the remote prompt without moving the clock, then type at once.
        QDeadlineTimer deadline(30000);
        // Plain qWait leaves the ManualClock where it is, so no delay in the channel can run out
        // before the typing below. "bash-" is the start of bash's default prompt, which shows the
        // shell's name and version.
        while (!QString::fromStdString(screen()).contains(QLatin1String("bash-")) && !deadline.hasExpired())
            QTest::qWait(10);
        // Two letters without Enter: they stay on the remote command line as unfinished input, and
        // no command runs.
        controller->sendUserEquivalentInput("ec");
        ASSERT_TRUE(waitFor([&] { return state.integration().kind == RemoteIntegrationStatus::Kind::unavailable; }));
        EXPECT_EQ(state.integration(),
                  RemoteIntegrationStatus::unavailable("You started typing before the file browser could be set up.", true));
        // The second half connects again with the same fixture, so the first channel and
        // controller must be gone by then, the channel first.
        channel->shutdown();
        channel.reset();
        controller.reset();
    }
    // dash is given a prompt that looks like an ordinary shell prompt, so it is the shell itself
    // that gets refused. The text and the flag both differ from the case above.
    LoopbackSshd sshd({.forceCommand = QStringLiteral("PS1='dash:~$ ' exec /bin/dash -i"), .passwordLogins = false});
    ASSERT_TRUE(connect(sshd));
    ASSERT_TRUE(waitFor([&] { return state.integration().kind == RemoteIntegrationStatus::Kind::unavailable; }))
        << screen();
    EXPECT_EQ(state.integration(),
              RemoteIntegrationStatus::unavailable("This shell isn't supported. The file browser needs bash or zsh.", false));
}

class LoopbackTransfers : public LoopbackChannel {
protected:
    // Connects and waits for the active state, so that each test can make requests at once.
    void SetUp() override
    {
        LoopbackChannel::SetUp();
        sshd = std::make_unique<LoopbackSshd>(
            LoopbackSshd::Options{QStringLiteral("exec /bin/bash --noprofile --norc -i"), false});
        ASSERT_TRUE(connect(*sshd));
        ASSERT_TRUE(waitFor([&] { return isActive(); })) << screen();
        // Downloads are recorded by transfer id with the file they were saved to, uploads by
        // target path with their final status.
        channel->onDownloadFinished = [this](const QString& id, const QString& file) { downloaded[id] = file; };
        channel->onUploadFinished = [this](const QString& path, const RemoteShellStatus& status) { uploaded[path] = status; };
    }

    // Writes straight to the local disk; the server runs on the same machine, so the returned path
    // is valid in the remote shell too. Without permissions the file keeps the mode it was created
    // with.
    QString remoteFile(const QString& name, const QByteArray& content, QFile::Permissions permissions = {})
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        // Closing flushes the buffered bytes, so the remote shell sees the whole file.
        file.close();
        if (permissions)
            file.setPermissions(permissions);
        return path;
    }

    // Returns a copy of the current entry, so a waiting condition has to call it again each time
    // to see progress. An unknown id gives a default-constructed transfer.
    RemoteTransfer transfer(const QString& id) const
    {
        for (const RemoteTransfer& t : state.transfers()) {
            if (t.id == id)
                return t;
        }
        return {};
    }

    // Outlives TearDown, so the server is still there while the channel and the controller shut
    // down.
    std::unique_ptr<LoopbackSshd> sshd;
    QMap<QString, QString> downloaded;
    QMap<QString, RemoteShellStatus> uploaded;
};

QByteArray randomBytes(qsizetype size)
{
    // The buffer starts uninitialised, which is fine only because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // bounded(256) gives 0 to 255, so zero bytes, newlines and control characters can all occur,
    // which a terminal connection could otherwise alter.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

TEST_F(LoopbackTransfers, listsAFolderWithANewlineInAName)
{
    const QString tree = folder.filePath("tree");
    QDir().mkpath(tree + "/sub");
    QFile(tree + "/line\nbreak").open(QIODevice::WriteOnly);
    QFile(tree + "/file10").open(QIODevice::WriteOnly);
    QFile(tree + "/file9").open(QIODevice::WriteOnly);
    channel->requestListing(tree);
    // A failed listing ends the wait too, so the test fails on the names below and not after the
    // full timeout.
    ASSERT_TRUE(waitFor([&] { return state.listings().contains(tree) || state.listingFailures().contains(tree); }));
    const RemoteDirectoryListing listing = state.listings().value(tree);
    QStringList names;
    for (const RemoteFileEntry& entry : listing.entries)
        names << entry.name;
    // The folder comes first, then the files with numbers compared by value: 9 before 10, where
    // plain text order would put file10 first. The newline stays inside one name and does not
    // split it in two.
    EXPECT_EQ(names, (QStringList{"sub", "file9", "file10", "line\nbreak"}));
    EXPECT_FALSE(listing.totalCount) << "a folder listed whole carries no total";
}

TEST_F(LoopbackTransfers, downloadsAreByteExact)
{
    // Covers the empty file, two neighbouring small sizes and 1 << 20, which is 1,048,576 bytes.
    for (const qsizetype size : {qsizetype(0), qsizetype(57), qsizetype(58), qsizetype(1 << 20)}) {
        SCOPED_TRACE(size);
        const QByteArray content = randomBytes(size);
        const QString path = remoteFile(QStringLiteral("download-%1").arg(size), content);
        const auto id = channel->requestDownload(path, folder.filePath("local"), RemoteTransfer::Purpose::save);
        ASSERT_TRUE(id);
        ASSERT_TRUE(waitFor([&] { return transfer(*id).isSettled(); }, 60000));
        ASSERT_EQ(transfer(*id).status, RemoteTransfer::Status::finished()) << transfer(*id).status.failureText.toStdString();
        // The path comes from the finish callback. Had it not run, value() would give an empty
        // path and the open below would fail.
        QFile file(downloaded.value(*id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to a megabyte of binary
        // data.
        EXPECT_TRUE(file.readAll() == content);
        EXPECT_EQ(transfer(*id).transferredBytes, size);
    }
}

TEST_F(LoopbackTransfers, anUploadKeepsTheModeAndACancelKeepsTheTarget)
{
    // Owner read and write plus group read is 0400 + 0200 + 0040 = 0640, the mode expected after
    // the upload.
    const QString target = remoteFile("kept-mode", "old", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray content = randomBytes(100 * 1000);
    const auto id = channel->requestUpload(content, "/local/kept-mode", target, RemoteTransfer::Purpose::upload);
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitFor([&] { return transfer(*id).isSettled(); }, 60000));
    EXPECT_EQ(transfer(*id).status, RemoteTransfer::Status::finished()) << transfer(*id).status.failureText.toStdString();
    QFile uploadedFile(target);
    ASSERT_TRUE(uploadedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(uploadedFile.readAll() == content);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask removes the file type bits and keeps the permission, setuid, setgid and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A large upload cancelled while it streams leaves the target as it was.
    const QByteArray before = content;
    // 16 << 20 is 16,777,216 bytes, large enough to give the cancel a transfer still under way.
    const auto big = channel->requestUpload(randomBytes(16 << 20), "/local/big", target, RemoteTransfer::Purpose::upload);
    ASSERT_TRUE(big);
    // Waits for the first bytes to be counted, so the cancel meets an upload that has really
    // begun.
    ASSERT_TRUE(waitFor([&] { return transfer(*big).transferredBytes > 0; }, 60000));
    channel->cancelTransfer(*big);
    ASSERT_TRUE(waitFor([&] { return uploaded.contains(target) && transfer(*big).isSettled(); }, 60000));
    EXPECT_EQ(transfer(*big).status, RemoteTransfer::Status::cancelled());
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The target must still hold the 100,000 bytes of the first upload, with no part of the
    // cancelled one.
    EXPECT_TRUE(after.readAll() == before);
}

TEST_F(LoopbackTransfers, leavingANestedShellFailsItsQueuedWork)
{
    // Starts a second bash inside the remote one. The channel pauses and names the new shell, and
    // does not install there until told to.
    controller->sendUserEquivalentInput("bash --noprofile --norc -i\r");
    ASSERT_TRUE(waitFor([&] { return state.integration().kind == RemoteIntegrationStatus::Kind::paused; })) << screen();
    EXPECT_EQ(state.integration().text, QStringLiteral("bash"));
    channel->installNow();
    // Two levels now exist, the login shell and the nested one, and the inner one is active.
    ASSERT_TRUE(waitFor([&] { return channel->levelCount() == 2 && isActive(); }, 60000)) << screen();

    const QString path = remoteFile("nested", "x");
    // The sleep keeps the nested shell busy while the download is requested, and the exit then
    // ends that shell before it can serve the request.
    controller->sendUserEquivalentInput("sleep 1; exit\r");
    const auto id = channel->requestDownload(path, folder.filePath("n"), RemoteTransfer::Purpose::save);
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitFor([&] { return channel->levelCount() == 1; }, 60000)) << screen();
    EXPECT_EQ(transfer(*id).status, RemoteTransfer::Status::failed("The remote shell changed"));
    // The outer shell becomes active again without another call to installNow().
    EXPECT_TRUE(isActive());
}

} // namespace

namespace {

// The coordinator on a real session: it finds the ssh client by itself, and its downloads and
// edited copies go through the loopback server.
class LoopbackCoordinator : public LoopbackChannel {
protected:
    // Does not use connect(), which would make a channel of its own; the fixture's channel stays
    // null and the coordinator does that work.
    void SetUp() override
    {
        LoopbackChannel::SetUp();
        sshd = std::make_unique<LoopbackSshd>(
            LoopbackSshd::Options{QStringLiteral("exec /bin/bash --noprofile --norc -i"), false});
        ASSERT_TRUE(sshd->isRunning()) << sshd->errorText().toStdString();
        controller = std::make_unique<TerminalProcessController>(
            QDir::homePath(), std::nullopt, TerminalFontChoice::systemMonospaced, 13, TerminalRendererMode::cpu,
            std::make_unique<PtyProcess>(clock), clock);
        controller->terminalView()->resize(900, 500);
        RemoteSessionCoordinator::Environment environment;
        environment.preferences = preferences.get();
        environment.clock = &clock;
        environment.downloadsDirectory = folder.filePath("Downloads");
        environment.editsDirectory = folder.filePath("edits");
        environment.transfersDirectory = folder.filePath("transfers");
        // A new session of the application runs the command line in a shell of its own.
        environment.runInNewSession = [this](const QString& commandLine, const QString& name) {
            sessionCommands << commandLine;
            sessionNames << name;
            QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
        };
        // Takes the controller and the state as raw pointers, which is why TearDown removes the
        // coordinator before the base class removes the controller.
        coordinator = std::make_unique<RemoteSessionCoordinator>(controller.get(), &state, environment);
        // The store forwards these; without the local integration no prompt is reported, so
        // output probes find the client.
        controller->onOutput = [this] { coordinator->noteOutput(); };
        controller->onUserInput = [this] { coordinator->noteUserInput(); };
        ASSERT_TRUE(waitFor([&] { return controller->promptLineSnapshot().text.contains(QLatin1String("local")); }));
        controller->sendUserEquivalentInput(sshd->sshCommandLine().toUtf8() + "\r");
        // Nothing here told the coordinator about ssh, so reaching the active state shows that it
        // found the client itself.
        ASSERT_TRUE(waitFor([&] { return isActive(); })) << screen();
    }

    void TearDown() override
    {
        // Null when SetUp stopped before the coordinator was made.
        if (coordinator)
            coordinator->shutdown();
        coordinator.reset();
        LoopbackChannel::TearDown();
    }

    // The latest transfer of `remotePath`.
    RemoteTransfer transferOf(const QString& remotePath) const
    {
        // One local list supplies both iterators, so they belong to the same container even if
        // transfers() returns a copy.
        const QList<RemoteTransfer> transfers = state.transfers();
        // Searches from the newest entry back: after two transfers of the same path, the second is
        // returned.
        for (auto t = transfers.crbegin(); t != transfers.crend(); ++t) {
            if (t->remotePath == remotePath)
                return *t;
        }
        return {};
    }

    // Settings live in memory only. This must stay declared before the preferences, whose
    // initialiser uses it.
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    std::unique_ptr<SSHPreferences> preferences = std::make_unique<SSHPreferences>(defaults);
    std::unique_ptr<LoopbackSshd> sshd;
    std::unique_ptr<RemoteSessionCoordinator> coordinator;
    QStringList sessionCommands;
    QStringList sessionNames;
};

TEST_F(LoopbackCoordinator, aDownloadLandsUnderAFreeName)
{
    QDir().mkpath(folder.filePath("Downloads"));
    // An empty file takes the name first, so the download has to choose "report 2.pdf".
    QFile(folder.filePath("Downloads/report.pdf")).open(QIODevice::WriteOnly);
    const QString remote = folder.filePath("remote-report.pdf");
    QFile source(remote);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("%PDF-1.7 remote");
    source.close();

    coordinator->download(RemoteFileEntry{remote, "report.pdf", RemoteFileEntry::Kind::file});
    ASSERT_TRUE(waitFor([&] { return transferOf(remote).isSettled(); }, 60000));
    EXPECT_EQ(transferOf(remote).status, RemoteTransfer::Status::finished());
    QFile saved(folder.filePath("Downloads/report 2.pdf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.7 remote"));
    QFile untouched(folder.filePath("Downloads/report.pdf"));
    // Still zero bytes: the existing file was not written to.
    EXPECT_EQ(untouched.size(), 0);

    // Until it is complete, a download holds no file under its name; a file that appears there
    // meanwhile is kept, and the download takes the next free name.
    coordinator->download(RemoteFileEntry{remote, "report.pdf", RemoteFileEntry::Kind::file});
    // The name is chosen as soon as the download is requested: 1 and 2 are taken, so it plans
    // "report 3.pdf" without creating it.
    EXPECT_EQ(transferOf(remote).localPath.toStdString(), folder.filePath("Downloads/report 3.pdf").toStdString());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Downloads/report 3.pdf")));
    QFile meanwhile(folder.filePath("Downloads/report 3.pdf"));
    ASSERT_TRUE(meanwhile.open(QIODevice::WriteOnly));
    meanwhile.write("mine");
    meanwhile.close();
    ASSERT_TRUE(waitFor([&] { return transferOf(remote).isSettled(); }, 60000));
    EXPECT_EQ(transferOf(remote).status, RemoteTransfer::Status::finished());
    // The recorded path follows the change of name, so it points to the file really written.
    EXPECT_EQ(transferOf(remote).localPath.toStdString(), folder.filePath("Downloads/report 4.pdf").toStdString());
    QFile kept(folder.filePath("Downloads/report 3.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    QFile next(folder.filePath("Downloads/report 4.pdf"));
    ASSERT_TRUE(next.open(QIODevice::ReadOnly));
    EXPECT_EQ(next.readAll(), QByteArray("%PDF-1.7 remote"));
    // The four are report.pdf and numbers 2, 3 and 4. Hidden files are counted as well, so a
    // leftover partial file with a dot name would show.
    EXPECT_EQ(QDir(folder.filePath("Downloads")).entryList(QDir::Files | QDir::Hidden).size(), 4)
        << "nothing of the downloads in progress is left";
}

TEST_F(LoopbackCoordinator, anEditedCopyIsReportedAndSavedBack)
{
    const QString remote = folder.filePath("notes.txt");
    QFile source(remote);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("first line\n");
    source.close();
    // The editor stand-in appends a line to the file it is given.
    const QString editor = folder.filePath("editor.sh");
    QFile script(editor);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'added in the editor' >> \"$1\"\n");
    script.close();
    // The script is run as a program, so its owner needs the execute bit.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The variable belongs to the whole test process, so the old value is kept and put back at the
    // end.
    const QByteArray previousVisual = qgetenv("VISUAL");
    qputenv("VISUAL", editor.toUtf8());

    coordinator->editLocally(RemoteFileEntry{remote, "notes.txt", RemoteFileEntry::Kind::file});
    // Works out the same path the coordinator uses for this host and remote file, so the test can
    // watch the copy directly.
    const QString copy = RemoteSessionCoordinator::editCopyPath(folder.filePath("edits"), "loopback", remote);
    // The open fails until the download has made the copy, and the text appears only after the
    // editor has run, so this covers both steps.
    ASSERT_TRUE(waitFor([&] {
        QFile f(copy);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("added in the editor");
    }, 60000)) << "transfer: " << int(transferOf(remote).status.kind) << " "
               << transferOf(remote).status.failureText.toStdString() << " copy: " << copy.toStdString() << " in edits: "
               << QDir(folder.filePath("edits")).entryList().join(',').toStdString();
    // The stand-in has no desktop entry that gives it a window: it ran in a new session.
    EXPECT_EQ(sessionNames, QStringList{"notes.txt"});
    EXPECT_EQ(transferOf(remote).status, RemoteTransfer::Status::finished());
    // Group and others may neither read nor write the copy, whatever the mode of the remote file.
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions{});
    EXPECT_EQ(QFile(folder.filePath("edits")).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ExeGroup),
              QFile::Permissions{});
    // Reported at the next check, at most 2 s later.
    clock.advance(2s);
    // Calls the check directly with the advanced time, so the result is there without waiting for
    // a timer.
    coordinator->tick(clock.now());
    ASSERT_EQ(state.editedFiles().size(), 1);
    EXPECT_EQ(state.editedFiles().first().remotePath, remote);

    // Opening it again while changed does not download over the changes (and opens the copy
    // in an editor that changes nothing this time).
    qputenv("VISUAL", "true");
    // Counted just before the call: an unchanged number shows that no new download was queued over
    // the edited copy.
    const qsizetype transfersBefore = state.transfers().size();
    coordinator->editLocally(RemoteFileEntry{remote, "notes.txt", RemoteFileEntry::Kind::file});
    EXPECT_EQ(state.transfers().size(), transfersBefore);

    coordinator->saveBack(state.editedFiles().first());
    // The latest transfer of this path is the finished download until the upload is listed, so
    // being settled is not enough and the direction is checked too.
    ASSERT_TRUE(waitFor([&] {
        const RemoteTransfer t = transferOf(remote);
        return t.direction == RemoteTransfer::Direction::upload && t.isSettled();
    }, 60000));
    QFile result(remote);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("first line\nadded in the editor\n"));
    // Once saved back, the copy no longer counts as changed.
    EXPECT_TRUE(state.editedFiles().isEmpty());
    // An unset variable and an empty one both read as empty, so either is restored as unset.
    if (previousVisual.isEmpty())
        qunsetenv("VISUAL");
    else
        qputenv("VISUAL", previousVisual);
}

} // namespace
