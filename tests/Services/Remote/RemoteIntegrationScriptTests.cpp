// The shipped remote integration scripts, run in a real interactive bash and zsh on a
// pseudo-terminal and driven with the real loader, payload, operation and data lines.

#include "RemoteShellDriver.h"
#include "RemoteShellPrinters.h"

#include "Services/Remote/RemoteShellScript.h"
#include "support/PtyDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <fcntl.h>
#include <termios.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using M = RemoteShellMessage;
using Kind = RemoteShellStatus::Kind;
using UploadEnd = RemoteShellDriver::UploadEnd;

// When the tests run as root, the shells run as this user, so that permissions apply.
constexpr uid_t unprivilegedId = 65534;

// One shell under test. The suite at the end of the tests creates one of these for bash and one
// for zsh, and every TEST_P runs once with each.
struct ShellCase {
    const char* program;
    QStringList arguments;
    RemoteShellScript::Shell shell;
    // Typed before the install: the user's own prompt hook (printing "user-hook:" and the
    // exit status), a hook counting commands in user_traps, aliases and options.
    const char* userSetup;
    // Prints the history list.
    const char* historyCommand;
};

// GoogleTest finds this by argument lookup and prints the program's name instead of the raw bytes
// of the struct.
void PrintTo(const ShellCase& c, std::ostream* os)
{
    *os << c.program;
}

// The same size and seed give the same bytes again, so a test can rebuild the expected content for
// comparison instead of keeping it.
QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

// Paths are raw bytes here (names need not be UTF-8), so files go through POSIX calls.
QByteArray readFile(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // AutoCloseHandle passes the descriptor to the QFile, which closes it. The marker text differs
    // from what the tests expect, so a missing file shows as a mismatch and is not mistaken for an
    // empty one.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<unreadable>";
    return file.readAll();
}

void writeFile(const QByteArray& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // The mode given to open is reduced by the umask, while chmod sets it exactly. Doing it last
    // also allows mode 0, which would bar a later open for an ordinary user.
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

// The terminal output with every OSC sequence removed.
QByteArray withoutOsc(QByteArray output)
{
    // Matches from ESC ] up to the first BEL; a sequence ended in another way is left in place.
    static const QRegularExpression osc(QStringLiteral("\x1b\\][^\x07]*\x07"));
    // Latin-1 maps each byte to one character and back, so bytes that are not valid UTF-8 survive
    // the round trip.
    return QString::fromLatin1(output).remove(osc).toLatin1();
}

// Runs one shell in a temporary folder with its own home and work folders. A test first creates
// its files, then calls startAndInstall, which hands them to the shell's user, starts the shell
// and installs the integration; after that it talks through m_driver. Files made after the start
// need another handOver if the shell is to own them.
class RemoteIntegrationScript : public ::testing::TestWithParam<ShellCase> {
protected:
    void SetUp() override
    {
        m_program = QStandardPaths::findExecutable(QString::fromLatin1(GetParam().program));
        // Skipping in SetUp leaves out the test body, but TearDown still runs.
        if (m_program.isEmpty())
            GTEST_SKIP() << GetParam().program << " is not installed";
        ASSERT_TRUE(m_root.isValid());
        // QTemporaryDir makes a folder that only its owner may enter; the shell may run as another
        // user and has to pass through it.
        ASSERT_EQ(::chmod(m_root.path().toUtf8().constData(), 0755), 0);
        m_home = m_root.path().toUtf8() + "/home";
        m_work = m_root.path().toUtf8() + "/work";
        ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(m_home)));
        ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(m_work)));
        // Root is not held back by permission bits, so the shell is started through setpriv as an
        // ordinary user. Without an account entry for that id the name stays nobody.
        if (::geteuid() == 0) {
            m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            m_userName = QStringLiteral("nobody");
            if (const passwd* entry = ::getpwuid(unprivilegedId))
                m_userName = QString::fromUtf8(entry->pw_name);
        } else if (const passwd* entry = ::getpwuid(::geteuid())) {
            m_userName = QString::fromUtf8(entry->pw_name);
        }
    }

    void TearDown() override
    {
        // Removed here with byte paths: some names are not UTF-8, and some folders were closed.
        if (!m_root.isValid())
            return;
        namespace fs = std::filesystem;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(m_root.path().toStdString(), error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            // The folder is opened up before the iterator steps into it, so even one with mode 0
            // can be emptied. Links are left out because chmod would follow them to their target.
            if (it->is_directory(error) && !it->is_symlink(error))
                ::chmod(it->path().c_str(), 0755);
        }
        fs::remove_all(m_root.path().toStdString(), error);
    }

    // Permissions hold for the shell: it runs as an ordinary user.
    bool permissionsApply() const { return ::geteuid() != 0 || !m_setpriv.isEmpty(); }

    // Gives everything under the test folder to the user the shell runs as.
    void handOver()
    {
        // Without setpriv the shell runs as the test's own user, who already owns the files.
        if (m_setpriv.isEmpty())
            return;
        namespace fs = std::filesystem;
        const fs::path root(m_root.path().toStdString());
        // The iterator below does not yield the root itself, so it is changed first. lchown
        // changes a link and not what it points to, which also works for a dangling one.
        ASSERT_EQ(::lchown(root.c_str(), unprivilegedId, unprivilegedId), 0);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            ASSERT_EQ(::lchown(entry.path().c_str(), unprivilegedId, unprivilegedId), 0) << entry.path();
    }

    testing::AssertionResult startShell(const QString& program, const QStringList& arguments)
    {
        handOver();
        PseudoTerminal::LaunchOptions options;
        if (m_setpriv.isEmpty()) {
            options.executable = program;
            options.arguments = arguments;
        } else {
            options.executable = m_setpriv;
            // Clearing the groups drops the supplementary groups of root, which could otherwise
            // still grant access. The double dash ends setpriv's own options, so the shell's
            // arguments go to the shell.
            options.arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                + arguments;
        }
        // Home, temporary files and history all lie inside the test folder, so the shell leaves
        // the real user's files alone and TearDown removes what it wrote. The fixed prompt is the
        // text that the wait below looks for.
        options.environment = {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                               QStringLiteral("HOME=") + QString::fromUtf8(m_home),
                               QStringLiteral("TMPDIR=") + QString::fromUtf8(m_home),
                               QStringLiteral("HISTFILE=") + QString::fromUtf8(m_home) + QStringLiteral("/history"),
                               QStringLiteral("TERM=xterm-256color"),
                               QStringLiteral("LANG=C.UTF-8"),
                               QStringLiteral("PS1=qx$ ")};
        options.workingDirectory = QString::fromUtf8(m_work);
        options.columns = 200;
        if (auto result = m_pty.start(options); !result)
            return result;
        return m_pty.waitForOutput("qx$ ");
    }

    // Starts the shell under test and installs the integration.
    void startAndInstall(const char* setup = nullptr)
    {
        // The setup is typed before the install, so the integration meets hooks, aliases and
        // options that are already in force. On success m_ready holds what the shell reported
        // about itself.
        ASSERT_TRUE(startShell(m_program, GetParam().arguments));
        if (setup) {
            m_pty.send(QByteArray(setup) + "\r");
            ASSERT_TRUE(m_pty.waitForOutput("setup-done"));
        }
        ASSERT_TRUE(m_driver.install(m_ready));
    }

    QByteArray work(const QByteArray& name) const { return m_work + "/" + name; }

    void expectNoTemporaryFiles()
    {
        // Looks in each folder where a test may have uploaded. The names begin with a dot, so
        // Hidden is needed to see them; a folder that does not exist simply lists nothing.
        for (const QByteArray& folder : {m_work, m_home, work("up")}) {
            for (const QString& name : QDir(QString::fromUtf8(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
                EXPECT_FALSE(name.startsWith(QLatin1String(".quillora-upload"))) << name.toStdString();
        }
    }

    // The terminal echoes typed input again after an upload.
    void expectEchoOn()
    {
        RemoteShellDriver::Reply reply;
        // The shell works out 1+1, so echo:on:2 can only come from running the line. The echo of
        // the typed text still shows the unevaluated sum.
        ASSERT_TRUE(m_driver.run("case $(stty) in *-echo*) echo echo:off:$((1+1));; *) echo echo:on:$((1+1));; esac\r", reply));
        EXPECT_TRUE(reply.output.contains("echo:on:2")) << reply.output.toStdString();
    }

    QString m_program;
    // Set only when the tests run as root and setpriv is found; an empty value means the shell is
    // started directly.
    QString m_setpriv;
    QString m_userName;
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/quillora-remote-XXXXXX")};
    QByteArray m_home;
    QByteArray m_work;
    PtyDriver m_pty;
    // Built on m_pty, so it has to stay declared after it: members are constructed in this order
    // and destroyed in reverse.
    RemoteShellDriver m_driver{m_pty};
    M::Ready m_ready;
};

TEST_P(RemoteIntegrationScript, InstallsWithTheShellsIdentityAndKeepsTheKeyPrivate)
{
    startAndInstall();
    EXPECT_EQ(m_ready.identity.shell, GetParam().shell);
    EXPECT_FALSE(m_ready.identity.shellVersion.isEmpty());
    EXPECT_EQ(m_ready.identity.user, m_userName);
    EXPECT_EQ(m_ready.identity.host, QSysInfo::machineHostName());
    EXPECT_EQ(m_ready.identity.home, QString::fromUtf8(m_home));
    EXPECT_EQ(m_ready.workingDirectory, QString::fromUtf8(m_work));
    EXPECT_EQ(m_ready.promptRows, 1);

    RemoteShellDriver::Reply reply;
    // env shows only exported variables. A count of 0 means that programs started from the shell
    // do not inherit the integration's variables.
    ASSERT_TRUE(m_driver.run("echo exported:$(env | grep -c __qx_)\r", reply));
    EXPECT_TRUE(reply.output.contains("exported:0")) << reply.output.toStdString();
    // Only the text a user would see is searched, which is why the OSC sequences are taken out
    // first.
    EXPECT_FALSE(withoutOsc(m_pty.output()).contains(m_driver.key().toLatin1()));
}

TEST_P(RemoteIntegrationScript, ReportsPromptsDirectoriesAndCommandsAndKeepsTheUsersShell)
{
    startAndInstall(GetParam().userSetup);
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(work("sub dir;%"))));
    // The folder was made after the shell started, so it is handed over separately.
    handOver();

    RemoteShellDriver::Reply cd;
    ASSERT_TRUE(m_driver.run("cd 'sub dir;%'\r", cd));
    EXPECT_EQ(cd.first<M::CommandStarted>(), M::CommandStarted{QStringLiteral("cd 'sub dir;%'")});
    // The space, semicolon and percent sign of the name must all come back unchanged.
    EXPECT_EQ(cd.first<M::WorkingDirectory>(), M::WorkingDirectory{QString::fromUtf8(work("sub dir;%"))});
    EXPECT_EQ(cd.messages.last(), M{M::Prompt{0}});

    // The user's prompt hook still runs and sees the exit status; an operation keeps it.
    RemoteShellDriver::Reply failed;
    ASSERT_TRUE(m_driver.run("false\r", failed));
    EXPECT_EQ(failed.messages.last(), M{M::Prompt{1}});
    EXPECT_TRUE(failed.output.contains("user-hook:1")) << failed.output.toStdString();
    // The directory did not change, so it is not reported again.
    EXPECT_FALSE(failed.first<M::WorkingDirectory>().has_value());
    RemoteShellDriver::Listing listing;
    ASSERT_TRUE(m_driver.list(m_work, listing));
    // The listing itself succeeds, yet the prompt after it still reports the 1 left by false. Nor
    // does the operation count as a command of the user.
    EXPECT_EQ(listing.reply.messages.last(), M{M::Prompt{1}});
    EXPECT_FALSE(listing.reply.first<M::CommandStarted>().has_value());

    // Aliases and options of the user did not change the integration's words, and their own
    // traps and hooks still count commands.
    RemoteShellDriver::Reply first;
    RemoteShellDriver::Reply second;
    ASSERT_TRUE(m_driver.run("echo traps:$user_traps\r", first));
    ASSERT_TRUE(m_driver.run("echo traps:$user_traps\r", second));
    const QRegularExpression count(QStringLiteral("traps:(\\d+)"));
    const auto a = count.match(QString::fromLatin1(first.output));
    const auto b = count.match(QString::fromLatin1(second.output));
    ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << first.output.toStdString();
    // Only growth is checked, not a step of one: bash runs a DEBUG trap before each simple
    // command, so one typed line can add more.
    EXPECT_GT(b.captured(1).toInt(), a.captured(1).toInt());

    // Operation lines stay out of the history.
    RemoteShellDriver::Reply history;
    ASSERT_TRUE(m_driver.run(QByteArray(GetParam().historyCommand) + "\r", history));
    const QByteArray shown = withoutOsc(history.output);
    // Finding an ordinary command proves that the history was really printed, which gives the
    // absence checked next its meaning.
    EXPECT_TRUE(shown.contains("false")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("__qx_op")) << shown.toStdString();
    EXPECT_EQ(m_driver.oversizeBodies(), 0);
}

TEST_P(RemoteIntegrationScript, ListsAwkwardNamesWithTheirKinds)
{
    // The folder's own name also holds a semicolon, a percent sign, a newline and a non-ASCII
    // letter, so the path sent and the path reported are tested as well as the entries.
    const QByteArray folder = work("list me; 100%\n\xC3\xA9");
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder + "/sub")));
    // The letters are f for a plain file, x for an executable one, d for a folder, L for a link to
    // a folder, l for a link to a file or to nothing, and o for anything else, here a pipe. The
    // literal with the invalid byte is split because the b after it would be read as another hex
    // digit.
    const QMap<QByteArray, char> expected = {
        {"with space", 'f'}, {"new\nline", 'f'}, {"quote'\"", 'f'},     {"100%", 'f'},    {"semi;colon", 'f'},
        {"-leading", 'f'},   {".dotfile", 'f'},  {"caf\xC3\xA9", 'f'},  {"bad\xFF" "byte", 'f'}, {"back\\slash*", 'f'},
        {"sub", 'd'},        {"linkdir", 'L'},   {"linkfile", 'l'},     {"dangling", 'l'}, {"run.sh", 'x'},
        {"pipe", 'o'},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Only plain files are made in this loop; sub exists already and the other kinds are
        // created below.
        if (it.value() == 'f')
            writeFile(folder + "/" + it.key(), "x");
    }
    writeFile(folder + "/run.sh", "#!/bin/sh\n", 0755);
    ASSERT_EQ(::symlink("sub", (folder + "/linkdir").constData()), 0);
    // A relative target is resolved from the link's own folder, so this points to the file made
    // above.
    ASSERT_EQ(::symlink("with space", (folder + "/linkfile").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (folder + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((folder + "/pipe").constData(), 0644), 0);
    startAndInstall();

    RemoteShellDriver::Listing listing;
    ASSERT_TRUE(m_driver.list(folder, listing));
    EXPECT_EQ(listing.status, Kind::Ok);
    EXPECT_EQ(listing.path, QString::fromUtf8(folder));
    EXPECT_EQ(listing.kinds, expected);
    // A total is given only when entries were cut, so a complete listing has none.
    EXPECT_FALSE(listing.total.has_value());

    RemoteShellDriver::Listing empty;
    ASSERT_TRUE(m_driver.list(folder + "/sub", empty));
    EXPECT_EQ(empty.status, Kind::Ok);
    EXPECT_TRUE(empty.kinds.isEmpty());
}

TEST_P(RemoteIntegrationScript, ListsLargeFoldersAndReportsFailures)
{
    const QByteArray many = work("many");
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(many)));
    for (int i = 0; i < 5500; ++i)
        writeFile(many + "/entry number " + QByteArray::number(i), QByteArray());
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(work("locked"))));
    // Mode 0 shuts out the owner too, so the folder stays closed after being handed to the shell's
    // user.
    ASSERT_EQ(::chmod(work("locked").constData(), 0), 0);
    writeFile(work("plain"), "x");
    startAndInstall();

    RemoteShellDriver::Listing all;
    ASSERT_TRUE(m_driver.list(many, all));
    EXPECT_EQ(all.kinds.size(), 5500);
    EXPECT_TRUE(all.kinds.contains("entry number 4999"));
    EXPECT_FALSE(all.total.has_value());
    // A listing of this size does not arrive in one message; the driver has to join several to
    // reach 5500.
    EXPECT_GT(all.reply.all<M::ListingData>().size(), 1);

    // Past the listing limit the entries are cut and the total is told.
    RemoteShellDriver::Reply set;
    // Lowers the limit inside the running shell. It stays in force for the rest of this test,
    // where the remaining listings are failures without entries.
    ASSERT_TRUE(m_driver.run("__qx_max_entries=100\r", set));
    RemoteShellDriver::Listing cut;
    ASSERT_TRUE(m_driver.list(many, cut));
    EXPECT_EQ(cut.kinds.size(), 100);
    EXPECT_EQ(cut.total, 5500);

    struct Failure {
        QByteArray path;
        Kind status;
    };
    QList<Failure> failures = {{work("missing"), Kind::Missing}, {work("plain"), Kind::NotDirectory}};
    // A shell running as root could read the folder despite its mode, so this case is added only
    // where permissions count.
    if (permissionsApply())
        failures.append({work("locked"), Kind::Denied});
    for (const Failure& f : failures) {
        RemoteShellDriver::Listing listing;
        ASSERT_TRUE(m_driver.list(f.path, listing)) << f.path.toStdString();
        EXPECT_EQ(listing.status, f.status) << f.path.toStdString();
        EXPECT_EQ(listing.path, QString::fromUtf8(f.path));
        EXPECT_TRUE(listing.kinds.isEmpty());
    }
    EXPECT_EQ(m_driver.oversizeBodies(), 0);
}

TEST_P(RemoteIntegrationScript, DownloadsByteForByte)
{
    // The sizes sit at the edges of base64 lines: 57 bytes give exactly 76 characters (57 / 3 *
    // 4), and 58 give 80, which no longer fit a line of 76. Zero has no data at all, and 1 << 20
    // is one mebibyte.
    const QList<qsizetype> sizes = {0, 57, 58, 1 << 20};
    for (const qsizetype size : sizes)
        writeFile(work("data " + QByteArray::number(size) + ";%\n"), randomBytes(size, unsigned(size)));
    writeFile(work("secret"), "x", 0);
    // Opening a pipe that has no writer blocks the reader, so the download must recognise the kind
    // of file before it reads.
    ASSERT_EQ(::mkfifo(work("pipe").constData(), 0644), 0);
    startAndInstall();

    for (const qsizetype size : sizes) {
        // The name ends in a newline, which a shell's command substitution would strip; the path
        // has to arrive with it intact.
        const QByteArray path = work("data " + QByteArray::number(size) + ";%\n");
        RemoteShellDriver::Download download;
        ASSERT_TRUE(m_driver.download(path, download)) << size;
        EXPECT_EQ(download.status, Kind::Ok) << size;
        EXPECT_EQ(download.size, size);
        EXPECT_TRUE(download.ended) << size;
        // Compared as a truth value so that a failure does not print a mebibyte of bytes.
        EXPECT_TRUE(download.content == randomBytes(size, unsigned(size))) << "content differs for " << size << " bytes";
        // An empty file has a begin and an end but no data message; any other size here has at
        // least one.
        EXPECT_EQ(download.reply.all<M::DownloadData>().isEmpty(), size == 0);
    }

    struct Failure {
        QByteArray path;
        Kind status;
    };
    QList<Failure> failures = {{work("missing"), Kind::Missing}, {m_work, Kind::IsDirectory}, {work("pipe"), Kind::NotFile}};
    if (permissionsApply())
        failures.append({work("secret"), Kind::Denied});
    for (const Failure& f : failures) {
        RemoteShellDriver::Download download;
        ASSERT_TRUE(m_driver.download(f.path, download)) << f.path.toStdString();
        EXPECT_EQ(download.status, f.status) << f.path.toStdString();
        // A refused download reports its status alone, without a size or data.
        EXPECT_FALSE(download.size.has_value());
        EXPECT_TRUE(download.reply.all<M::DownloadData>().isEmpty());
    }
    EXPECT_EQ(m_driver.oversizeBodies(), 0);
}

TEST_P(RemoteIntegrationScript, InterruptingADownloadReturnsToThePrompt)
{
    // 96 mebibytes keep the transfer going long enough for the interrupt to arrive in the middle
    // of it.
    writeFile(work("huge"), QByteArray(96 << 20, 'q'));
    startAndInstall();

    // Started with begin rather than download, because download would wait for the whole transfer
    // and leave no chance to interrupt.
    m_driver.begin(RemoteShellScript::downloadLine(RemoteShellScript::makeToken(8), QString::fromUtf8(work("huge"))));
    ASSERT_TRUE(m_pty.waitForOutput(";dld;", RemoteShellDriver::operationTimeoutMs));
    // This is the byte of Ctrl+C, which the terminal turns into an interrupt for the foreground
    // job.
    m_pty.send("\x03");
    RemoteShellDriver::Reply reply;
    ASSERT_TRUE(m_driver.finish(reply));
    ASSERT_TRUE(reply.first<M::DownloadBegin>().has_value());
    // A begin without an end is how a broken-off transfer can be told from a complete one.
    EXPECT_FALSE(reply.first<M::DownloadEnd>().has_value());

    // The shell carries on as before.
    RemoteShellDriver::Listing listing;
    ASSERT_TRUE(m_driver.list(m_work, listing));
    EXPECT_EQ(listing.kinds.value("huge"), 'f');
    expectEchoOn();
}

TEST_P(RemoteIntegrationScript, UploadsReplaceOnlyACompleteFile)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(work("up"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(work("closed"))));
    const QByteArray old = "old content\n";
    writeFile(work("up/kept mode;%"), old, 0640);
    // The folder can be entered and read but not written, so a new file in it must be refused.
    ASSERT_EQ(::chmod(work("closed").constData(), 0555), 0);
    startAndInstall();
    struct stat before {};
    // Taken before any upload, so that the inode number can be compared after the replacement.
    ASSERT_EQ(::stat(work("up/kept mode;%").constData(), &before), 0);

    // A new file, and an empty one.
    const QByteArray fresh = randomBytes(3000, 1);
    RemoteShellDriver::Upload created;
    ASSERT_TRUE(m_driver.upload(work("up/new \xC3\xA9\n"), fresh, UploadEnd::Complete, created));
    // An upload is answered twice: ready tells whether data may be sent, and result, once the data
    // is in, whether the file was stored.
    EXPECT_EQ(created.ready, Kind::Ready);
    EXPECT_EQ(created.result, RemoteShellStatus(Kind::Ok));
    EXPECT_TRUE(readFile(work("up/new \xC3\xA9\n")) == fresh);
    // 76 characters are the first base64 line of the data; finding them in the output would mean
    // that the terminal echoed it.
    EXPECT_FALSE(created.reply.output.contains(fresh.toBase64().left(76))) << "the data lines were echoed";
    // The data lines are read byte by byte with echo off. A terminal that reads whole lines with
    // echo off (a password prompt) makes sshd answer every write with a message of the same
    // size, and a large write then ends the ssh connection.
    ASSERT_TRUE(created.modesWhileReceiving.has_value());
    // With ICANON cleared, input is passed on without waiting for a line end, and with ECHO
    // cleared it is not shown. Both bits must be 0 together.
    EXPECT_EQ(*created.modesWhileReceiving & (ICANON | ECHO), 0u) << "local modes " << std::hex << *created.modesWhileReceiving;
    RemoteShellDriver::Upload empty;
    ASSERT_TRUE(m_driver.upload(work("up/empty"), QByteArray(), UploadEnd::Complete, empty));
    EXPECT_EQ(empty.result, RemoteShellStatus(Kind::Ok));
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(work("up/empty"))));
    EXPECT_EQ(QFileInfo(QString::fromUtf8(work("up/empty"))).size(), 0);

    // Cancelled before or during the stream: the target stays as it was.
    const QByteArray replacement = randomBytes(200 * 1024, 2);
    for (const UploadEnd end : {UploadEnd::CancelBeforeStream, UploadEnd::CancelDuringStream}) {
        RemoteShellDriver::Upload cancelled;
        ASSERT_TRUE(m_driver.upload(work("up/kept mode;%"), replacement, end, cancelled));
        EXPECT_EQ(cancelled.ready, Kind::Ready);
        ASSERT_TRUE(cancelled.result.has_value());
        // A cancelled upload still has to give an answer, just not Ok; the check above makes sure
        // that there is one to read.
        EXPECT_NE(*cancelled.result, RemoteShellStatus(Kind::Ok));
        EXPECT_EQ(readFile(work("up/kept mode;%")), old);
    }

    // A complete upload replaces the content and keeps the file's mode and identity.
    RemoteShellDriver::Upload replaced;
    ASSERT_TRUE(m_driver.upload(work("up/kept mode;%"), replacement, UploadEnd::Complete, replaced));
    EXPECT_EQ(replaced.result, RemoteShellStatus(Kind::Ok));
    EXPECT_TRUE(readFile(work("up/kept mode;%")) == replacement);
    struct stat after {};
    ASSERT_EQ(::stat(work("up/kept mode;%").constData(), &after), 0);
    // The mask drops the file type bits and leaves the permissions, to be compared with the 0640
    // set at the start.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Renaming a temporary file over the target would give another inode, so an equal number shows
    // that the content was written into the existing file.
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Refusals come before any data: nothing is read and nothing is made.
    struct Refusal {
        QByteArray path;
        Kind status;
    };
    // The target is a folder in the first case, and in the second its parent does not exist.
    QList<Refusal> refusals = {{work("up"), Kind::IsDirectory}, {work("nowhere/file"), Kind::Missing}};
    if (permissionsApply())
        refusals.append({work("closed/file"), Kind::Denied});
    for (const Refusal& r : refusals) {
        RemoteShellDriver::Upload refused;
        ASSERT_TRUE(m_driver.upload(r.path, "data", UploadEnd::Complete, refused)) << r.path.toStdString();
        EXPECT_EQ(refused.ready, r.status) << r.path.toStdString();
        EXPECT_FALSE(refused.result.has_value());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(work("closed/file"))));

    // Checked last, so it covers the completed, cancelled and refused uploads alike.
    expectNoTemporaryFiles();
    expectEchoOn();
}

// Each setup puts the integration into an awkward shell: aliases replace words such as local, and
// unset variables are errors. The zsh row adds global aliases, which apply anywhere in a line, and
// options that change array indexes and word splitting. user_traps starts unset, so it is read
// with a default of 0. Both setups end by printing the text that startAndInstall waits for. The
// function at the end names each test after its shell.
INSTANTIATE_TEST_SUITE_P(
    Shells, RemoteIntegrationScript,
    ::testing::Values(
        ShellCase{"bash", {QStringLiteral("--norc"), QStringLiteral("-i")}, RemoteShellScript::Shell::Bash,
                  "PROMPT_COMMAND='echo user-hook:$?'; trap 'user_traps=$((${user_traps:-0}+1))' DEBUG; "
                  "alias L='echo BAD' local='echo BAD'; set -u; echo setup-done",
                  "history"},
        ShellCase{"zsh", {QStringLiteral("-f"), QStringLiteral("-i")}, RemoteShellScript::Shell::Zsh,
                  "user_hook() { echo user-hook:$?; }; precmd_functions=(user_hook); "
                  "count_trap() { user_traps=$((${user_traps:-0}+1)); }; preexec_functions=(count_trap); "
                  "alias -g L='| cat' d='BAD' local='echo BAD'; setopt ksh_arrays sh_word_split rc_quotes no_glob nounset; "
                  "echo setup-done",
                  "fc -l 1"}),
    [](const ::testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.program); });

// A shell that is neither bash nor zsh answers the loader with "unsupported" and reads nothing.
TEST(RemoteIntegrationLoader, OtherShellsAnswerUnsupported)
{
    const QString dash = QStandardPaths::findExecutable(QStringLiteral("dash"));
    if (dash.isEmpty())
        GTEST_SKIP() << "dash is not installed";
    PtyDriver pty;
    QStringList environment = PtyDriver::defaultEnvironment();
    // The prompt is set through the environment, so the wait below can tell when dash is ready for
    // input.
    environment.append(QStringLiteral("PS1=qx$ "));
    ASSERT_TRUE(pty.start(dash, {QStringLiteral("-i")}, environment));
    ASSERT_TRUE(pty.waitForOutput("qx$ "));
    RemoteShellDriver driver(pty);
    std::optional<RemoteLoaderReply> reply;
    // Only the loader is typed, not a full install, because its answer already decides whether the
    // shell is supported.
    ASSERT_TRUE(driver.typeLoader(reply));
    EXPECT_NE(reply->as<RemoteLoaderReply::Unsupported>(), nullptr);

    // The sum is worked out by dash, so still-42 cannot come from the echo of the typed line. It
    // shows that the loader has ended and left no read behind that would swallow the next input.
    pty.sendLine("echo still-$((40+2))");
    EXPECT_TRUE(pty.waitForOutput("still-42"));
}

} // namespace
