/*
 * Follows a question from the request text of the askpass script, through the presenter that puts
 * it to the user, to the reply written into a FIFO. The first tests treat requests and reply lines
 * as plain text, the next write to real FIFOs whose reader is opened beforehand, and the last run
 * the shipped script on a pseudo-terminal with a presenter that merely records. A reply is
 * delivered only while a reader waits, in a private folder and on a FIFO owned by the user. In the
 * script tests a request must be delivered before its question can be answered.
 */
#include "Platform/Base64.h"
#include "Services/SandboxAskpassPresenter.h"
#include "Services/SandboxAskpassReply.h"
#include "Services/SandboxAskpassRequest.h"
#include "support/PtyDriver.h"
#include "support/ScopedSandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Kind = SandboxAskpassRequest::Kind;
using Outcome = SandboxAskpassReply::Outcome;
using namespace std::chrono_literals;

namespace {

// Takes bytes instead of a QString, so that a test can also encode a prompt that is not valid
// UTF-8.
QString encoded(const QByteArray& utf8)
{
    return QString::fromLatin1(Base64::encode(utf8));
}

// ---- Parsing -------------------------------------------------------------------------------

TEST(SandboxAskpassRequestTest, ParsesEachKindWithItsPromptAndReplyPath)
{
    // A request has three fields parted by semicolons: the kind, the name of the FIFO and the
    // prompt in Base64. The rows end after the second semicolon, and the loop adds the prompt.
    const struct {
        const char* text;
        Kind kind;
        const char* prompt;
    } cases[] = {
        {"secret;qx-askpass.Ab3dE6gH;", Kind::Secret, ""},
        {"text;qx-askpass.00000000;", Kind::Text, ""},
        {"confirm;qx-askpass.zzzzZZZZ;", Kind::Confirm, ""},
    };
    const QString prompt = QStringLiteral("Passphrase for key «work»: ");
    for (const auto& row : cases) {
        const QString text = QString::fromLatin1(row.text) + encoded(prompt.toUtf8());
        // The folder ends with a slash here and has none in the "/tmp" case below; either way the
        // reply path gets exactly one.
        const auto request = SandboxAskpassRequest::parse(text, QStringLiteral("/run/user/1000/quillora/"));
        ASSERT_TRUE(request) << row.text;
        EXPECT_EQ(request->kind, row.kind);
        EXPECT_EQ(request->prompt, prompt);
        // Section 1 is the second field, counted from 0, which is the name of the FIFO.
        EXPECT_EQ(request->replyPath, QStringLiteral("/run/user/1000/quillora/") + text.section(QLatin1Char(';'), 1, 1));
    }
    // An empty prompt is still a question.
    const auto empty = SandboxAskpassRequest::parse(QStringLiteral("secret;qx-askpass.abcdefgh;"), QStringLiteral("/tmp"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->prompt, QString());
    EXPECT_EQ(empty->replyPath, QStringLiteral("/tmp/qx-askpass.abcdefgh"));
}

TEST(SandboxAskpassRequestTest, RejectsMalformedRequests)
{
    const QString prompt = encoded("Password: ");
    // Rows with a changed kind or name keep a valid prompt, so nothing else can be the reason for
    // the refusal. The name must be the exact prefix and eight ASCII letters or digits. That
    // leaves no room for a slash or dots, so the reply path cannot lead out of the folder.
    const QString cases[] = {
        QString(),
        QStringLiteral("secret"),
        QStringLiteral("secret;qx-askpass.abcdefgh"),          // two fields
        QStringLiteral("Secret;qx-askpass.abcdefgh;") + prompt, // kinds are exact
        QStringLiteral("password;qx-askpass.abcdefgh;") + prompt,
        QStringLiteral(";qx-askpass.abcdefgh;") + prompt,
        QStringLiteral("secret;qx-askpass.abcdefg;") + prompt,   // seven characters
        QStringLiteral("secret;qx-askpass.abcdefghi;") + prompt, // nine
        QStringLiteral("secret;qx-askpass.abc-efgh;") + prompt,
        QStringLiteral("secret;qx-askpass.abc/efgh;") + prompt,
        QStringLiteral("secret;qx-askpass.abcdéfgh;") + prompt,
        QStringLiteral("secret;qx-askpass.abcd\nfgh;") + prompt,
        QStringLiteral("secret;qx-askpass.../../x;") + prompt,
        QStringLiteral("secret;QX-askpass.abcdefgh;") + prompt,
        QStringLiteral("secret;;") + prompt,
        QStringLiteral("secret;qx-askpass.abcdefgh;UGFzc3dvcmQ6IA"),    // no padding
        QStringLiteral("secret;qx-askpass.abcdefgh;UGFz c3dvcmQ6IA=="), // white space
        QStringLiteral("secret;qx-askpass.abcdefgh;UGFzc3dvcmQ6IA==;"), // a fourth field
        QStringLiteral("secret;qx-askpass.abcdefgh;") + encoded("\xff\xfe"), // not UTF-8
        QStringLiteral("secret;qx-askpass.abcdefgh;") + encoded("\xed\xa0\x80"), // a lone surrogate
    };
    // The folder is a plausible one in each case, so the result depends on the text alone.
    for (const QString& text : cases)
        EXPECT_FALSE(SandboxAskpassRequest::parse(text, QStringLiteral("/tmp"))) << text.toStdString();
}

TEST(SandboxAskpassRequestTest, CutsLongPromptsWithoutSplittingACharacter)
{
    const auto parsed = [](const QString& prompt) {
        return SandboxAskpassRequest::parse(QStringLiteral("secret;qx-askpass.abcdefgh;") + encoded(prompt.toUtf8()),
                                            QStringLiteral("/tmp"));
    };
    const auto plain = parsed(QString(2000, QLatin1Char('x')));
    ASSERT_TRUE(plain);
    // Too long a prompt is cut to 1,024 characters and still asked, not rejected.
    EXPECT_EQ(plain->prompt, QString(1024, QLatin1Char('x')));

    // 1,023 letters and then emoji: the 1,024th character is a whole surrogate pair.
    const QString emoji = QStringLiteral("\U0001F511");
    // The limit counts characters and not UTF-16 units: 1,023 letters and one emoji are 1,024
    // characters but 1,025 units. A cut at 1,024 units would leave half a pair.
    const auto wide = parsed(QString(1023, QLatin1Char('x')) + emoji + emoji);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->prompt, QString(1023, QLatin1Char('x')) + emoji);
}

TEST(SandboxAskpassRequestTest, ReplyLineCarriesTheFirstNonEmptyLine)
{
    // The first byte tells the outcome: 0 for no answer, 1 for an answer, whose text follows. An
    // empty answer is therefore "1\n" and differs from a cancelled "0\n". Blank lines at the start
    // are skipped, the text ends at the next line break, U+2028 included, and spaces are kept, so
    // " 0 " becomes "1 0 \n".
    const struct {
        std::optional<QString> answer;
        QByteArray line;
    } cases[] = {
        {std::nullopt, "0\n"},
        {QString(), "1\n"},
        {QStringLiteral("hunter2"), "1hunter2\n"},
        {QStringLiteral("hunter2\n"), "1hunter2\n"},
        {QStringLiteral("\n\r\n"), "1\n"},
        {QStringLiteral("\r\nsecond\nthird"), "1second\n"},
        {QStringLiteral("a b\u2028c"), "1a b\n"},
        {QStringLiteral(" 0 "), "1 0 \n"},
        {QStringLiteral("pässwörd"), QByteArray("1p\xc3\xa4ssw\xc3\xb6rd\n")},
    };
    for (const auto& row : cases)
        EXPECT_EQ(SandboxAskpassRequest::replyLine(row.answer), row.line) << row.answer.value_or(QStringLiteral("<none>")).toStdString();
}

// ---- Writing the reply ---------------------------------------------------------------------

// A FIFO's reading end, opened without waiting for a writer.
class FifoReader {
public:
    explicit FifoReader(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    // The descriptor is negative when opening failed, and then there is nothing to close.
    ~FifoReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    QByteArray readAvailable() const
    {
        QByteArray bytes;
        char buffer[4096];
        ssize_t count;
        // Ends at 0, when no writer is left, and at -1, when a writer is still there but the pipe
        // is empty. Thanks to O_NONBLOCK neither case waits.
        while ((count = ::read(m_fd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, count);
        return bytes;
    }

private:
    int m_fd;
};

class SandboxAskpassReplyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // A folder of this user that only this user may enter (QTemporaryDir makes it 0700).
    QString privateFolder() const { return m_root.path(); }

    QString makeFifo(const QString& folder, const QString& name = QStringLiteral("qx-askpass.abcdefgh")) const
    {
        const QString path = folder + QLatin1Char('/') + name;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function returns a path.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    QTemporaryDir m_root;
};

TEST_F(SandboxAskpassReplyTest, WritesTheLineToAWaitingReader)
{
    const QString fifo = makeFifo(privateFolder());
    // Has to be open before the write, which otherwise ends with NoReader.
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(SandboxAskpassReply::write(fifo, "1secret\n"), Outcome::Written);
    EXPECT_EQ(reader.readAvailable(), QByteArray("1secret\n"));
}

TEST_F(SandboxAskpassReplyTest, NeverWritesAnythingButAReaderWaitingOnAFifoOfOurs)
{
    const QString folder = privateFolder();
    const QString name = QStringLiteral("qx-askpass.abcdefgh");
    const QString path = folder + QLatin1Char('/') + name;
    // A FIFO elsewhere with a reader, which a link or a public folder could lead to.
    QTemporaryDir elsewhere;
    const QString target = makeFifo(elsewhere.path(), QStringLiteral("target"));
    // An open descriptor follows the FIFO when it is renamed, so this reader still sees what is
    // written after a case below has moved the file.
    FifoReader targetReader(target);
    ASSERT_TRUE(targetReader.isOpen());

    // The order of the rows matters. The case with the open folder moves the target FIFO away, so
    // the link to it has to come earlier, and the last case links to the folder created there.
    const struct {
        const char* what;
        std::function<QString()> setUp; // returns the folder to write into
        Outcome expected;
    } cases[] = {
        {"nothing there", [&] { return folder; }, Outcome::Missing},
        {"no reader", [&] { makeFifo(folder); return folder; }, Outcome::NoReader},
        {"a regular file",
         [&] {
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("keep me");
             return folder;
         },
         Outcome::NotAFifo},
        {"a folder", [&] { QDir().mkdir(path); return folder; }, Outcome::NotAFifo},
        {"a link to a FIFO with a reader", [&] { QFile::link(target, path); return folder; }, Outcome::NotAFifo},
        {"a folder that others may enter",
         [&] {
             // The FIFO moved in here has a reader and the expected name, which leaves the mode
             // 0755 of the folder as the reason for the refusal.
             const QString open = elsewhere.path() + QStringLiteral("/open");
             QDir().mkdir(open);
             ::chmod(QFile::encodeName(open).constData(), 0755);
             ::rename(QFile::encodeName(target).constData(), QFile::encodeName(open + QLatin1Char('/') + name).constData());
             return open;
         },
         Outcome::FolderNotPrivate},
        {"a link to a folder",
         [&] {
             const QString linked = folder + QStringLiteral("/linked");
             QFile::link(elsewhere.path() + QStringLiteral("/open"), linked);
             return linked;
         },
         Outcome::FolderNotPrivate},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString writeFolder = row.setUp();
        // This form takes the folder and the name apart, as the folder is judged too.
        EXPECT_EQ(SandboxAskpassReply::write(writeFolder, name, "1secret\n"), row.expected);
        // Clean up for the next case; the target FIFO may have moved into "open".
        QFile::remove(path);
        // QFile::remove does not delete a folder, so the row that made one at this path is cleared
        // here.
        QDir(path).removeRecursively();
    }
    // One look at the end covers the whole table: had a row written through the link or into the
    // open folder, its bytes would be waiting here.
    EXPECT_EQ(targetReader.readAvailable(), QByteArray());
}

TEST_F(SandboxAskpassReplyTest, LeavesARegularFileUntouched)
{
    const QString path = privateFolder() + QStringLiteral("/qx-askpass.abcdefgh");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    // Brings the buffered text to disk before the write is tried, and lets the same object be
    // opened again for reading.
    file.close();
    EXPECT_EQ(SandboxAskpassReply::write(path, "1secret\n"), Outcome::NotAFifo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST_F(SandboxAskpassReplyTest, RefusesAFifoOfAnotherUser)
{
    // Only root may give a file away, so without it the case cannot be set up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a FIFO to another user needs root";
    const QString fifo = makeFifo(privateFolder());
    ASSERT_EQ(::chown(QFile::encodeName(fifo).constData(), 65534, 65534), 0);
    // Root may open the FIFO whoever owns it. A reader is thus waiting, and the owner is all that
    // stands in the way.
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(SandboxAskpassReply::write(fifo, "1secret\n"), Outcome::NotOwnedByUser);
    EXPECT_EQ(reader.readAvailable(), QByteArray());
}

TEST_F(SandboxAskpassReplyTest, GivesUpOnAReaderThatDoesNotRead)
{
    const QString fifo = makeFifo(privateFolder());
    FifoReader reader(fifo); // open, but never read while the writer waits
    ASSERT_TRUE(reader.isOpen());
    const QByteArray huge(4 * 1024 * 1024, 'x'); // more than any pipe holds
    // With a limit of 0 ms the writer gives up once the pipe is full, so the test does not have to
    // sit out a timeout.
    EXPECT_EQ(SandboxAskpassReply::write(fifo, huge, 0ms), Outcome::TimedOut);
}

TEST_F(SandboxAskpassReplyTest, SurvivesAReaderThatWentAway)
{
    const QString fifo = makeFifo(privateFolder());
    auto reader = std::make_unique<FifoReader>(fifo);
    ASSERT_TRUE(reader->isOpen());
    // Asks the kernel for the size of this very pipe. Four times as much cannot fit, so the writer
    // is bound to be still busy when the reader leaves.
    const int capacity = ::fcntl(reader->fd(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // Carries the result back to the test. The test thread blocks in wait_for below without an
    // event loop, so the handler has to be called from another thread.
    std::promise<Outcome> outcome;
    SandboxAskpassReply::writeInBackground(fifo, QByteArray(4 * capacity, 'x'),
                                           [&](Outcome result) { outcome.set_value(result); }, 10000ms);
    // Once the writer has filled the pipe and waits for room, its only reader goes away.
    const QDeadlineTimer deadline(10000);
    int queued = 0;
    // FIONREAD reports how many bytes are queued without taking them out. Reading them would make
    // room and let the writer go on.
    while ((::ioctl(reader->fd(), FIONREAD, &queued) != 0 || queued < capacity) && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_GE(queued, capacity);
    // Closes the last reading end, so that the next write fails with EPIPE instead of waiting for
    // room.
    reader.reset();
    // The promise keeps its value, so it does not matter if the result has been set before the
    // future is fetched.
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    // Unless the writer keeps SIGPIPE to itself, the test process has ended by now.
    EXPECT_EQ(result.get(), Outcome::Failed);
}

// ---- The askpass script and the presenter ---------------------------------------------------

// Holds every question until the test answers it.
class RecordingPresenter final : public SandboxAskpassPresenter {
public:
    struct Question {
        SandboxAskpassRequest request;
        QWidget* window;
        // Called by the test when it wants to reply. Keeping it lets several questions stay open
        // and be answered in any order.
        AnswerHandler answered;
    };

    void ask(const SandboxAskpassRequest& request, QWidget* window, AnswerHandler answered) override
    {
        // Returns at once without an answer. The request is copied into the question, so it
        // outlives the call, while the window is only a borrowed pointer.
        questions.append({request, window, std::move(answered)});
    }

    QList<Question> questions;
};

// Goes to the script through its environment and must come back in front of the request, followed
// by a colon. deliverRequest accepts nothing else.
const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs the shipped askpass script the way ssh does (the question as its argument, its standard
// output captured, here into a file) on a terminal of its own, and plays the terminal view's
// part: the request it prints goes to SandboxAskpassPresenter::present().
class AskpassScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_outputs.isValid());
        ASSERT_FALSE(SandboxAskpassRequest::scriptPath().isEmpty());
        // The folder comes from the code under test, so the script creates its FIFO where the
        // reply is later allowed to go.
        const auto folder = SandboxAskpassRequest::temporaryDirectory();
        ASSERT_TRUE(folder);
        m_folder = *folder;
    }

    QStringList environment(const QStringList& extra = {}) const
    {
        // The script asks only when it has both variables. Entries in extra come last.
        return PtyDriver::defaultEnvironment()
            + QStringList{QStringLiteral("TMPDIR=") + m_folder, QStringLiteral("QUILLORA_OSC_NONCE=") + nonce} + extra;
    }

    testing::AssertionResult start(PtyDriver& driver, const QString& question, const QString& output,
                                   const QStringList& environment)
    {
        // The shell takes the script path as $0, the question as $1 and the file as $2. A question
        // with quotes in it, such as a key path, is thus never parsed as shell code. exec replaces
        // the shell, so the process that the driver watches and ends is the script itself. Only
        // standard output is redirected, so the request still shows up on the terminal.
        return driver.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\" > \"$2\""),
                             SandboxAskpassRequest::scriptPath(), question, output},
                            environment);
    }

    // Waits for the script's request and hands it on as the terminal view does.
    testing::AssertionResult deliverRequest(PtyDriver& driver)
    {
        // Captures what stands between the equals sign and the closing BEL. The value may contain
        // neither BEL nor ESC, so a match cannot run on into a later sequence.
        static const QRegularExpression message(QStringLiteral("\x1b\\]1337;QuilloraAskpass=([^\x07\x1b]*)\x07"));
        if (auto waited = driver.waitForOutput(message); !waited)
            return waited;
        const QString value = driver.lastMatch().captured(1);
        if (!value.startsWith(nonce + QLatin1Char(':')))
            return testing::AssertionFailure() << "no nonce in " << value.toStdString();
        // Skips the 32 characters of the nonce and the colon, 33 in all.
        const auto request = SandboxAskpassRequest::parse(value.mid(nonce.size() + 1), m_folder);
        if (!request)
            return testing::AssertionFailure() << "unparseable request " << value.toStdString();
        // A static call: it finds m_presenter through m_install. When it returns, the question is
        // in the list but not yet answered.
        SandboxAskpassPresenter::present(*request, nullptr);
        return testing::AssertionSuccess();
    }

    QString outputPath(const QString& name) const { return m_outputs.filePath(name); }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A file that is absent reads as "<missing>", so a cancelled case, which expects an empty
        // file, cannot pass by accident.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList leftoverFifos() const
    {
        // QDir lists FIFOs only with the System flag. Without it this list would be empty even
        // when one was left behind.
        return QDir(m_folder).entryList({QStringLiteral("qx-askpass.*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    }

    static int exitCode(const PtyDriver& driver)
    {
        // This is a raw wait status. With no status, -1 has all bits set, which WIFEXITED does not
        // take for a normal exit, so both that and death by a signal yield -1.
        const int status = driver.exitStatus().value_or(-1);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScopedSandbox m_sandbox;
    RecordingPresenter m_presenter;
    // Declared after m_presenter, because members are built in order and destroyed in reverse: the
    // installation ends before the presenter it refers to.
    SandboxAskpassPresenter::ScopedInstall m_install{m_presenter};
    QTemporaryDir m_outputs;
    QString m_folder;
};

TEST_F(AskpassScriptTest, HandsTheTypedAnswerToSsh)
{
    // An answer ends in exactly one line break, whether or not it was typed with one. "0pen
    // sesame" travels as "10pen sesame", so its own 0 is not taken for a refusal. An allowed
    // confirmation has an empty answer and prints an empty line, while cancelling prints nothing
    // and exits with 1.
    const struct {
        const char* what;
        QString question;
        QStringList environment;
        Kind kind;
        SandboxAskpassPresenter::Answer answer;
        int exitCode;
        QByteArray printed;
    } cases[] = {
        {"passphrase", QStringLiteral("(me@höst; port 22) Enter passphrase for key '/root/.ssh/id_ed25519': "), {},
         Kind::Secret, QStringLiteral("correct horse battery\n"), 0, "correct horse battery\n"},
        {"answer beginning with 0", QStringLiteral("Password: "), {}, Kind::Secret, QStringLiteral("0pen sesame"), 0,
         "0pen sesame\n"},
        {"host key", QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? "), {},
         Kind::Text, QStringLiteral("yes"), 0, "yes\n"},
        {"confirmation allowed", QStringLiteral("Allow use of key id_ed25519?"), {QStringLiteral("SSH_ASKPASS_PROMPT=confirm")},
         Kind::Confirm, QString(), 0, "\n"},
        {"cancelled", QStringLiteral("Password: "), {}, Kind::Secret, std::nullopt, 1, ""},
        {"confirmation denied", QStringLiteral("Allow use of key id_ed25519?"), {QStringLiteral("SSH_ASKPASS_PROMPT=confirm")},
         Kind::Confirm, std::nullopt, 1, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The list lives as long as the fixture, and the size check below expects the question of
        // this row alone.
        m_presenter.questions.clear();
        // Each row has a file of its own, so output of an earlier row cannot be mistaken for this
        // one.
        const QString output = outputPath(QString::fromLatin1(row.what));
        PtyDriver script;
        ASSERT_TRUE(start(script, row.question, output, environment(row.environment)));
        ASSERT_TRUE(deliverRequest(script));

        ASSERT_EQ(m_presenter.questions.size(), 1);
        const auto& question = m_presenter.questions.first();
        EXPECT_EQ(question.request.kind, row.kind);
        // The question has made the whole way as an argument, through the script's encoding and
        // back, with its non-ASCII letter intact.
        EXPECT_EQ(question.request.prompt, row.question);
        EXPECT_EQ(question.window, nullptr);
        // Sends the reply into the FIFO. Until then the script waits, so this has to come before
        // waitForExit.
        question.answered(row.answer);

        ASSERT_TRUE(script.waitForExit());
        EXPECT_EQ(exitCode(script), row.exitCode);
        EXPECT_EQ(contents(output), row.printed);
        // The script removes its FIFO before it exits, also after a refusal.
        EXPECT_EQ(leftoverFifos(), QStringList());
    }
}

TEST_F(AskpassScriptTest, TwoQuestionsAtOnceGetTheirOwnAnswers)
{
    PtyDriver first;
    PtyDriver second;
    ASSERT_TRUE(start(first, QStringLiteral("First password: "), outputPath(QStringLiteral("first")), environment()));
    ASSERT_TRUE(start(second, QStringLiteral("Second password: "), outputPath(QStringLiteral("second")), environment()));
    // Both requests are delivered before either is answered. The order of these two calls makes
    // question 0 the first script's and question 1 the second's.
    ASSERT_TRUE(deliverRequest(first));
    ASSERT_TRUE(deliverRequest(second));
    ASSERT_EQ(m_presenter.questions.size(), 2);
    EXPECT_NE(m_presenter.questions[0].request.replyPath, m_presenter.questions[1].request.replyPath);

    // Answered in reverse on purpose: replies handed out by order of arrival would end up swapped.
    m_presenter.questions[1].answered(QStringLiteral("two"));
    m_presenter.questions[0].answered(QStringLiteral("one"));
    ASSERT_TRUE(first.waitForExit());
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(contents(outputPath(QStringLiteral("first"))), QByteArray("one\n"));
    EXPECT_EQ(contents(outputPath(QStringLiteral("second"))), QByteArray("two\n"));
}

TEST_F(AskpassScriptTest, RemovesItsFifoWhenSshStopsWaiting)
{
    PtyDriver script;
    ASSERT_TRUE(start(script, QStringLiteral("Password: "), outputPath(QStringLiteral("out")), environment()));
    ASSERT_TRUE(deliverRequest(script));
    // While the script waits, its FIFO is there. Without this check, the empty list after its end
    // would prove little.
    EXPECT_EQ(leftoverFifos().size(), 1);
    // Reaches the script directly, as start() has replaced the shell with it, and the script still
    // clears up behind itself.
    script.process().terminate();
    ASSERT_TRUE(script.waitForExit());
    EXPECT_EQ(leftoverFifos(), QStringList());
    // A late answer finds no FIFO and goes nowhere.
    ASSERT_EQ(m_presenter.questions.size(), 1);
    m_presenter.questions.first().answered(QStringLiteral("late"));
}

TEST_F(AskpassScriptTest, RefusesToAskWithoutANonceOrAPrivateFolder)
{
    QTemporaryDir scratch;
    // Becomes an ordinary folder with mode 0755, which others may enter.
    const QString open = scratch.filePath(QStringLiteral("open"));
    QDir().mkdir(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString linked = scratch.filePath(QStringLiteral("linked"));
    // The link leads to the good private folder, so the link is the only thing wrong with this
    // setting.
    QFile::link(m_folder, linked);

    // The rows build their environment by hand, because environment() would add the very variables
    // they leave out. The folder column says where a FIFO would have appeared; for the link that
    // is the folder behind it.
    const struct {
        const char* what;
        QStringList environment;
        QString folder;
    } cases[] = {
        {"no nonce", PtyDriver::defaultEnvironment() + QStringList{QStringLiteral("TMPDIR=") + m_folder}, m_folder},
        {"empty nonce",
         PtyDriver::defaultEnvironment() + QStringList{QStringLiteral("TMPDIR=") + m_folder, QStringLiteral("QUILLORA_OSC_NONCE=")},
         m_folder},
        {"no TMPDIR", PtyDriver::defaultEnvironment() + QStringList{QStringLiteral("QUILLORA_OSC_NONCE=") + nonce}, m_folder},
        {"TMPDIR open to others",
         PtyDriver::defaultEnvironment() + QStringList{QStringLiteral("TMPDIR=") + open, QStringLiteral("QUILLORA_OSC_NONCE=") + nonce},
         open},
        {"TMPDIR a link",
         PtyDriver::defaultEnvironment() + QStringList{QStringLiteral("TMPDIR=") + linked, QStringLiteral("QUILLORA_OSC_NONCE=") + nonce},
         m_folder},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        PtyDriver script;
        ASSERT_TRUE(start(script, QStringLiteral("Password: "), outputPath(QStringLiteral("refused")), row.environment));
        // The script has to end by itself here, since nobody answers.
        ASSERT_TRUE(script.waitForExit());
        EXPECT_EQ(exitCode(script), 1);
        // Nothing was asked on the terminal, and the exit code is the one of a cancelled question.
        EXPECT_FALSE(script.output().contains("QuilloraAskpass"));
        EXPECT_EQ(QDir(row.folder).entryList({QStringLiteral("qx-askpass.*")}, QDir::AllEntries | QDir::System), QStringList());
    }
}

TEST(SandboxAskpassPresenterTest, AsksNothingOutsideTheSandbox)
{
    // Makes the code believe it runs outside the sandbox, whatever the machine of the test is
    // like.
    const ScopedSandbox outside(false);
    RecordingPresenter presenter;
    const SandboxAskpassPresenter::ScopedInstall install(presenter);
    // A well-formed request, so that silence below can only come from the sandbox check.
    const auto request = SandboxAskpassRequest::parse(QStringLiteral("secret;qx-askpass.abcdefgh;") + encoded("Password: "),
                                                      QStringLiteral("/tmp"));
    ASSERT_TRUE(request);
    SandboxAskpassPresenter::present(*request, nullptr);
    EXPECT_TRUE(presenter.questions.isEmpty());

    // Takes over from the outer setting. The same request and the same presenter now lead to a
    // question, which shows that the installation had worked all along.
    const ScopedSandbox inside;
    SandboxAskpassPresenter::present(*request, nullptr);
    EXPECT_EQ(presenter.questions.size(), 1);
}

} // namespace
