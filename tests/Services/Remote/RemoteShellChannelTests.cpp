/*
 * Drives a RemoteShellChannel with no real shell, terminal or waiting: a fake terminal records
 * what the channel types and hides, and a manual clock moves time only when a test advances it.
 * The fixture ties clock, session state, terminal and channel together, and its install() plays
 * the remote side of the setup handshake and hands back the key that later messages must carry.
 * Tests then go round the same loop: request something, advance the clock past the quiet period,
 * read the typed line, deliver replies, and deliver a prompt that settles the operation. Typed
 * text piles up in one buffer, so it must be cleared before the next line is looked for.
 */
#include "Models/RemoteSessionState.h"
#include "Platform/ManualClock.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/RemoteShellTerminal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;
using M = RemoteShellMessage;

// A terminal that records what the channel does to it and shows a prompt line the test sets.
class RecordingTerminal final : public QObject, public RemoteShellTerminal {
public:
    // Keeps a reference to the clock, so the clock must outlive the terminal. Output counts as
    // just seen at construction, which means a new channel still has its quiet period ahead of it.
    explicit RecordingTerminal(Clock& clock) : m_clock(clock) { lastOutput = clock.now(); }

    const TerminalInputLedger& inputLedger() const override { return ledger; }
    QDateTime lastOutputAt() const override { return lastOutput; }
    bool isAlternateScreenActive() const override { return alternateScreen; }
    // Hiding output and holding keys start together but are undone by separate calls, so a test
    // can notice a channel that shows the output again and leaves the keyboard held.
    void beginHiddenOperation() override
    {
        concealing = true;
        holding = true;
    }
    void sendToShell(const QString& text) override { sent += text.toUtf8(); }
    void releaseHeldInput() override { holding = false; }
    void revealConcealedOutput() override
    {
        concealing = false;
        ++reveals;
    }
    // Counts as an ordinary reveal as well, so reveals includes these calls and
    // revealsWithoutDataLines tells how many of them were of this kind.
    void revealConcealedOutputWithoutDataLines() override
    {
        revealConcealedOutput();
        ++revealsWithoutDataLines;
    }
    std::optional<int> linesSince(const TerminalCursorAnchor&) const override { return std::nullopt; }
    QString concealedOutputText() const override { return {}; }
    // The second value is the length of the line in QString units, for example 7 for "~/src ❯".
    // The alternate screen flag is read at the time of the call, so a test can flip it without
    // telling the channel.
    TerminalPromptLineSnapshot promptLineSnapshot() const override
    {
        return {promptLine, static_cast<int>(promptLine.size()), alternateScreen, {}};
    }
    std::optional<TerminalCursorAnchor> currentCursorAnchor() const override { return TerminalCursorAnchor{1, 0}; }
    // An erase is counted only while output is still concealed. Ending an operation after a reveal
    // leaves the count alone, because nothing hidden is left to erase.
    void endRemoteOperation(const std::optional<TerminalCursorAnchor>&, int) override
    {
        if (concealing)
            ++erases;
        concealing = false;
    }
    // Takes the whole block at once and reports full progress before it returns. The completion
    // callback is dropped, so a stream never ends by itself here and stays open until the channel
    // stops it.
    RemoteDataStream streamRemoteOperationData(const QByteArray& data, const QByteArray&,
                                               const ProcessHandle::Shared& receiver,
                                               std::function<void(qint64)> progress, std::function<void(bool)>) override
    {
        streamed += data;
        streamReceiver = receiver;
        if (progress)
            progress(data.size());
        // Each stop adds its tail flag to the list, so tests can check the number of stops, their
        // order and whether the closing tail was asked for.
        return RemoteDataStream{[this](bool tail) { stops << tail; }};
    }
    std::optional<QString> captureTerminalTail(int) override { return std::nullopt; }
    void terminateRemoteClient(ProcessHandle::Shared) override {}
    int terminalFileDescriptor() const override { return -1; }
    pid_t shellProcessIdentifier() const override { return 0; }

    // The remote shell printed something.
    void output() { lastOutput = m_clock.now(); }
    // Only the ledger learns of the keys. The channel is not told, so a test that needs an
    // immediate reaction must also call noteInput().
    void type(const QByteArray& bytes)
    {
        ledger.record(bytes, m_clock.now());
    }
    // A signal is output too, so the quiet period starts again before the handler runs. The
    // handler may be empty, as it is after shutdown(), and the signal is then dropped.
    void deliver(const RemoteShellSignal& signal)
    {
        output();
        if (remoteSignalHandler)
            remoteSignalHandler(signal, TerminalCursorAnchor{2, 0});
    }
    // The loader token of the last loader line typed.
    QString loaderToken() const
    {
        // The match is the first run of eight hex digits in everything typed so far. With two
        // loader lines in the buffer the older token would come back, which is why sent is cleared
        // between installs.
        const QRegularExpression token(QStringLiteral("([0-9a-f]{8})"));
        const auto match = token.match(QString::fromUtf8(sent));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    TerminalInputLedger ledger;
    QDateTime lastOutput;
    bool alternateScreen = false;
    // The text the channel sees as the current prompt line. Changing it notifies nobody; tests
    // that need the channel to look again call output() and noteOutput().
    QString promptLine;
    // Everything typed to the shell since the last clear, with loader lines, payloads and
    // operation lines one after the other.
    QByteArray sent;
    QByteArray streamed;
    ProcessHandle::Shared streamReceiver;
    QList<bool> stops;
    bool concealing = false;
    bool holding = false;
    int reveals = 0;
    int revealsWithoutDataLines = 0;
    int erases = 0;

private:
    Clock& m_clock;
};

// Members are destroyed in reverse order, so the channel goes first, while the terminal and the
// state it points to still exist. The clock stands before the terminal because the terminal reads
// it in its constructor.
class ChannelTest : public ::testing::Test {
protected:
    // Called by each test after it has set the prompt line, so that the channel meets the intended
    // prompt from the start. Partial downloads go to a subfolder of their own, apart from the
    // finished files.
    void make(bool automatic = true)
    {
        RemoteShellChannel::Configuration configuration;
        configuration.installsAutomatically = automatic;
        channel = std::make_unique<RemoteShellChannel>(&terminal, &state, configuration, folder.filePath("partial"), clock);
    }

    // Answers the loader, the payload and the first prompt as an installed zsh would; returns
    // the level's key.
    QString install(const QString& user = "u", const QString& directory = "/home/u")
    {
        // Must be read while the buffer holds only the loader line, since the reply has to echo
        // that line's token.
        const QString token = terminal.loaderToken();
        terminal.deliver(RemoteShellSignal::loader(RemoteLoaderReply::ready(token, RemoteShellScript::Shell::Zsh)));
        const QRegularExpression keyAndBoot(QStringLiteral("[A-Za-z0-9+/=]{20,}"));
        EXPECT_TRUE(terminal.sent.endsWith(".\n")) << "the payload follows the loader line";
        // The payload starts after the carriage return that ends the loader line. Line breaks and
        // the closing dot are taken out before decoding: "QUJD\nREVG\n.\n" becomes "QUJDREVG." and
        // then "QUJDREVG", which decodes to "ABCDEF".
        const QByteArray payload = QByteArray::fromBase64(terminal.sent.mid(terminal.sent.indexOf('\r') + 1).replace("\n", "").chopped(1));
        const QString text = QString::fromUtf8(payload);
        // The key and the boot value are made up by the channel, so the only way to answer
        // correctly is to read them out of the decoded script.
        const QString key = QRegularExpression("__qx_key=([0-9a-f]{32})").match(text).captured(1);
        const QString boot = QRegularExpression("__qx_boot=([0-9a-f]{8})").match(text).captured(1);
        EXPECT_FALSE(key.isEmpty());
        // Ready returns the boot value from this very payload. The prompt that follows it is the
        // level's first.
        terminal.deliver(RemoteShellSignal::message(
            key, M{M::Ready{boot, {RemoteShellScript::Shell::Zsh, "5.9", user, "db1", "/home/" + user}, directory, 1}}));
        terminal.deliver(RemoteShellSignal::message(key, M{M::Prompt{0}}));
        // Leaves an empty buffer, so that typedOperation() or a second loaderToken() finds only
        // what is typed from now on.
        terminal.sent.clear();
        return key;
    }

    // A prompt under a level's key is what settles the running operation. With the key of an outer
    // level it also tells the channel that the inner shell has ended.
    void prompt(const QString& key) { terminal.deliver(RemoteShellSignal::message(key, M{M::Prompt{0}})); }

    // The operation id typed in the last operation line.
    QString typedOperation() const
    {
        // Gives the first operation line in the buffer, or an empty string if there is none. Clear
        // sent before waiting for a later operation, or the old id is returned again.
        return QRegularExpression(QStringLiteral("__qx_op \\S+ ([0-9a-f]{8})")).match(QString::fromUtf8(terminal.sent)).captured(1);
    }

    // An unknown id gives a default transfer rather than a failure, so a wrong id shows up as an
    // unexpected status in the caller's check.
    RemoteTransfer transfer(const QString& id) const
    {
        for (const RemoteTransfer& t : state.transfers()) {
            if (t.id == id)
                return t;
        }
        return {};
    }

    QTemporaryDir folder;
    ManualClock clock;
    RemoteSessionState state;
    RecordingTerminal terminal{clock};
    std::unique_ptr<RemoteShellChannel> channel;
};

TEST_F(ChannelTest, installsAtAQuietZshPromptAndNeverAtAPasswordQuestion)
{
    terminal.promptLine = QStringLiteral("root@db1 password:");
    make();
    // Two seconds is far beyond the quiet period, so it is the text of the line that holds the
    // install back and not the time.
    clock.advance(2s);
    EXPECT_TRUE(terminal.sent.isEmpty()) << "a password question never starts an install";

    terminal.promptLine = QStringLiteral("~/src ❯");
    terminal.output();
    channel->noteOutput();
    // The clock stands at 340 ms and then at 370 ms after the last output, one step on each side
    // of the 350 ms limit.
    clock.advance(340ms);
    EXPECT_TRUE(terminal.sent.isEmpty()) << "0.35 s of quiet first";
    clock.advance(30ms);
    // The loader line ends with a carriage return, as if Enter had been pressed. By then the
    // output is already concealed and the user's keys are held.
    ASSERT_TRUE(terminal.sent.endsWith('\r'));
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::installing());
    EXPECT_TRUE(terminal.concealing);
    EXPECT_TRUE(terminal.holding);

    install();
    EXPECT_EQ(channel->phase(), RemoteShellChannel::Phase::active);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::active());
    EXPECT_EQ(state.identity()->user, QStringLiteral("u"));
    EXPECT_EQ(state.workingDirectory(), QStringLiteral("/home/u"));
    EXPECT_EQ(state.treeRoot(), QStringLiteral("/home/u"));
    EXPECT_EQ(terminal.erases, 1) << "the loader and payload echo are erased";
    EXPECT_FALSE(terminal.holding);
}

TEST_F(ChannelTest, statusTextsOfInstallsThatDoNotHappen)
{
    // Typing first.
    terminal.promptLine = QStringLiteral("u@db1:~$ ls");
    make();
    terminal.type("ls");
    // The status changes at once, without any clock step, and the five quiet seconds after it must
    // not revive the install.
    channel->noteInput();
    EXPECT_EQ(state.integration(),
              RemoteIntegrationStatus::unavailable("You started typing before the file browser could be set up.", true));
    clock.advance(5s);
    EXPECT_TRUE(terminal.sent.isEmpty());
    // Assigning a new channel in make() would build it while the old one is still alive on the
    // same terminal and state, so the old one goes first.
    channel.reset();

    // Not answering, then a wrong boot value.
    terminal.ledger = {};
    // The empty ledger and the bare prompt put the terminal back to a state in which nothing was
    // typed, so the second channel installs by itself.
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    ASSERT_FALSE(terminal.sent.isEmpty());
    clock.advance(6s);
    EXPECT_EQ(state.integration(),
              RemoteIntegrationStatus::unavailable("The remote shell didn't answer. It may not be bash or zsh.", true));
    EXPECT_EQ(terminal.reveals, 1) << "what the shell printed is shown";

    // Without this clear, loaderToken() would answer with the token of the first, timed-out loader
    // line.
    terminal.sent.clear();
    channel->installNow();
    clock.advance(10ms);
    terminal.deliver(RemoteShellSignal::loader(RemoteLoaderReply::ready(terminal.loaderToken(), RemoteShellScript::Shell::Bash)));
    // The wait for the payload starts at the loader's reply. At 9.9 s the install is still open
    // and at 10.1 s it has failed, which puts the limit near 10 s.
    clock.advance(9900ms);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::installing());
    clock.advance(200ms);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::unavailable("The remote shell didn't finish setting up.", true));
}

TEST_F(ChannelTest, anUnsupportedShellIsDismissedAfterQuietWithoutShowingTheLoader)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    // The refusal does not end the install at once, because the shell may still be printing and
    // that output has to be hidden as well.
    terminal.deliver(RemoteShellSignal::loader(RemoteLoaderReply::unsupported(terminal.loaderToken())));
    clock.advance(200ms);
    terminal.output();
    channel->noteOutput(); // more output re-arms the wait
    // This is 450 ms after the reply but only 250 ms after the latest output, so the install is
    // still open. The next step reaches 350 ms of quiet and closes it.
    clock.advance(250ms);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::installing());
    clock.advance(100ms);
    EXPECT_EQ(state.integration(),
              RemoteIntegrationStatus::unavailable("This shell isn't supported. The file browser needs bash or zsh.", false));
    EXPECT_EQ(terminal.reveals, 0);
    EXPECT_FALSE(terminal.holding);
}

TEST_F(ChannelTest, operationsRunOneAtATimeAtAnIdlePromptAndSettleAtTheNextPrompt)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    const QString key = install();
    // Moves past the 0.15 s of quiet that an operation needs after the prompt, so the first
    // request can be typed without more waiting.
    clock.advance(200ms);

    const auto first = channel->requestDownload("/home/u/empty", folder.filePath("empty"), RemoteTransfer::Purpose::save);
    const auto second = channel->requestDownload("/home/u/b", folder.filePath("b"), RemoteTransfer::Purpose::save);
    ASSERT_TRUE(first && second);
    // A step of zero lets work that is already due run. Only one of the two requests may be typed,
    // and the other stays in the queue.
    clock.advance(0ms);
    EXPECT_EQ(typedOperation(), *first);
    EXPECT_EQ(transfer(*first).status, RemoteTransfer::Status::running());
    EXPECT_EQ(transfer(*second).status, RemoteTransfer::Status::waiting());
    EXPECT_TRUE(state.isWaitingForPrompt() == false);

    QString finished;
    // Starts as a value the file can't have, so a callback that never ran is not mistaken for an
    // empty download.
    QByteArray content = "x";
    channel->onDownloadFinished = [&](const QString& id, const QString& file) {
        finished = id;
        QFile f(file);
        content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        // The finished file must not be readable by the group or by others, since it may hold
        // private remote content.
        EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
        f.remove(); // the coordinator moves it into place
    };
    // An announced size of 0 with no data piece is a complete download, and it must still produce
    // a file.
    terminal.deliver(RemoteShellSignal::message(key, M{M::DownloadBegin{*first, "/home/u/empty", RemoteShellStatus::Kind::Ok, 0}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::DownloadEnd{*first}}));
    // Cleared before the prompt, so the check further down proves that the prompt alone types
    // nothing.
    terminal.sent.clear();
    prompt(key);
    EXPECT_EQ(finished, *first);
    EXPECT_EQ(content, QByteArray());
    EXPECT_EQ(transfer(*first).status, RemoteTransfer::Status::finished());
    EXPECT_TRUE(terminal.sent.isEmpty()) << "the next one waits for 0.15 s of quiet";
    clock.advance(170ms);
    EXPECT_EQ(typedOperation(), *second);

    // More bytes than announced: the copy is dropped and the transfer is incomplete.
    terminal.deliver(RemoteShellSignal::message(key, M{M::DownloadBegin{*second, "/home/u/b", RemoteShellStatus::Kind::Ok, 3}}));
    // Three bytes were announced and "abcd" decodes to four, so the transfer fails although its
    // end message arrives.
    terminal.deliver(RemoteShellSignal::message(key, M{M::DownloadData{*second, QString::fromLatin1(QByteArray("abcd").toBase64())}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::DownloadEnd{*second}}));
    prompt(key);
    EXPECT_EQ(transfer(*second).status, RemoteTransfer::Status::failed("The transfer was incomplete"));
    // The first file was removed by the callback above, so whatever is left here would come from
    // the failed download.
    EXPECT_EQ(QDir(folder.filePath("partial")).entryList(QDir::Files), QStringList{});
}

TEST_F(ChannelTest, anUploadStreamsItsDataLinesToTheSshClientAlone)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    // The test's own process stands in for the ssh client, because it is certain to exist while
    // the test runs.
    const ProcessHandle::Shared client = ProcessHandle::open(::getpid());
    ASSERT_TRUE(client);
    channel->setRemoteClient(client);
    clock.advance(400ms);
    const QString key = install();
    clock.advance(200ms);

    const QByteArray data = "hello, remote";
    const auto id = channel->requestUpload(data, "/local/a.txt", "/home/u/a.txt", RemoteTransfer::Purpose::upload);
    ASSERT_TRUE(id);
    clock.advance(0ms);
    EXPECT_EQ(typedOperation(), *id);
    EXPECT_TRUE(terminal.streamed.isEmpty()) << "nothing streams before the remote side is ready";
    // This reply opens the stream. The fake terminal reports progress right away, so all 13 bytes
    // of "hello, remote" count as transferred while the transfer is still running.
    terminal.deliver(RemoteShellSignal::message(key, M{M::ReceiveReady{*id, "/home/u/a.txt", RemoteShellStatus::Kind::Ready}}));
    EXPECT_EQ(terminal.streamed, RemoteShellScript::dataBlock(data, ".\n"));
    EXPECT_EQ(terminal.streamReceiver, client) << "the data is meant for the ssh client only";
    EXPECT_EQ(transfer(*id).status, RemoteTransfer::Status::running());
    EXPECT_EQ(transfer(*id).transferredBytes, data.size());

    // A cancel stops the stream with the tail that ends the remote receiver.
    channel->cancelTransfer(*id);
    EXPECT_EQ(terminal.stops, QList<bool>{true});
    // The remote side reports a broken file because the data was cut short. As the user asked for
    // the stop, the transfer ends as cancelled and not as failed, and it does so at the prompt.
    terminal.deliver(RemoteShellSignal::message(key, M{M::UploadResult{*id, "/home/u/a.txt", RemoteShellStatus::Kind::Corrupt}}));
    prompt(key);
    EXPECT_EQ(transfer(*id).status, RemoteTransfer::Status::cancelled());

    // A connection that ends while data streams stops the writer without the tail (no decoder
    // reads any more) and shows what was hidden but for echoed data lines.
    clock.advance(200ms);
    const auto next = channel->requestUpload(data, "/local/b.txt", "/home/u/b.txt", RemoteTransfer::Purpose::upload);
    ASSERT_TRUE(next);
    clock.advance(0ms);
    terminal.deliver(RemoteShellSignal::message(key, M{M::ReceiveReady{*next, "/home/u/b.txt", RemoteShellStatus::Kind::Ready}}));
    // No prompt can come after the connection ends, so shutdown() itself must settle the transfer,
    // let the keys go and show the hidden output.
    channel->shutdown();
    EXPECT_EQ(terminal.stops, (QList<bool>{true, false}));
    EXPECT_EQ(terminal.revealsWithoutDataLines, 1);
    EXPECT_FALSE(terminal.holding);
    EXPECT_EQ(transfer(*next).status, RemoteTransfer::Status::failed("Disconnected"));
}

TEST_F(ChannelTest, listingsAreAppliedAndRequestedOnce)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    const QString key = install();
    channel->requestListing("/srv");
    // The second request for a path that is still waiting joins the first one. The last check of
    // the test confirms that no second line is typed.
    channel->requestListing("/srv");
    clock.advance(200ms);
    const QString id = typedOperation();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(state.loadingPaths(), QSet<QString>{"/srv"});
    // The length is given because the records contain NUL bytes, at which a plain C string would
    // end. The three records take 6 + 6 + 10 = 22 bytes.
    const QByteArray records("d/www\0f/a\nb\0#/total=2\0", 22);
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingBegin{id, "/srv", RemoteShellStatus::Kind::Ok}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingData{id, QString::fromLatin1(records.toBase64())}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingEnd{id}}));
    terminal.sent.clear();
    prompt(key);
    ASSERT_TRUE(state.listings().contains("/srv"));
    // The total record is not an entry, so three records give two entries. A name with a line
    // break stays whole because NUL separates the records.
    EXPECT_EQ(state.listings().value("/srv").entries.size(), 2);
    EXPECT_EQ(state.listings().value("/srv").entries.at(1).name, QStringLiteral("a\nb"));
    EXPECT_TRUE(state.loadingPaths().isEmpty());
    clock.advance(1s);
    EXPECT_TRUE(terminal.sent.isEmpty()) << "one listing for two requests";
}

TEST_F(ChannelTest, leavingANestedShellFailsItsQueuedWork)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    const QString outer = install();
    // The user runs "sudo -i"; a nested shell gets no install until asked, so the test asks.
    terminal.deliver(RemoteShellSignal::message(outer, M{M::CommandStarted{"sudo -i"}}));
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::paused("root"));
    terminal.promptLine = QStringLiteral("root@db1:~#");
    terminal.output();
    channel->noteOutput();
    clock.advance(1s);
    EXPECT_TRUE(terminal.sent.isEmpty()) << "a nested shell is not installed into unasked";
    channel->installNow();
    clock.advance(400ms);
    ASSERT_FALSE(terminal.sent.isEmpty());
    // Both levels keep their own key, and the key on a message tells the channel which of the two
    // shells sent it.
    const QString inner = install("root", "/root");
    EXPECT_EQ(channel->levelCount(), 2);
    EXPECT_EQ(state.identity()->user, QStringLiteral("root"));

    const auto queued = channel->requestDownload("/root/x", folder.filePath("x"), RemoteTransfer::Purpose::save);
    // The key is recorded before the clock moves, so the download is still in the queue when the
    // channel finds the prompt in use.
    terminal.type("a"); // the user types: the operation waits
    clock.advance(1s);
    EXPECT_TRUE(state.isWaitingForPrompt());
    // The download was meant for root's shell. Running it in the outer shell would use another
    // user's rights, so it fails instead of moving over.
    prompt(outer); // "exit": the outer prompt returns
    EXPECT_EQ(channel->levelCount(), 1);
    EXPECT_EQ(state.identity()->user, QStringLiteral("u"));
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::active());
    EXPECT_EQ(transfer(*queued).status, RemoteTransfer::Status::failed("The remote shell changed"));
    (void)inner;
}

// Two time-outs in a row stop the channel; an operation that completes in between starts the
// count again.
TEST_F(ChannelTest, twoTimeOutsInARowStopTheChannel)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    const QString key = install();
    const auto timeOut = [&](const QString& path) {
        channel->requestListing(path);
        // The first step gets the line typed after the quiet period, and the second one lets the
        // operation run out of time.
        clock.advance(200ms);
        clock.advance(15s);
        EXPECT_EQ(state.listingFailures().value(path), RemoteShellStatus(RemoteShellStatus::Kind::Failed)) << path.toStdString();
        // The late prompt shows that the shell is back, so the next operation can be typed. The
        // buffer is then cleared for typedOperation().
        prompt(key);
        terminal.sent.clear();
    };
    timeOut("/a");
    channel->requestListing("/ok");
    clock.advance(200ms);
    const QString id = typedOperation();
    ASSERT_FALSE(id.isEmpty());
    // An empty folder still sends its total record, which is 10 bytes with the closing NUL, and it
    // counts as a success.
    const QByteArray records("#/total=0\0", 10);
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingBegin{id, "/ok", RemoteShellStatus::Kind::Ok}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingData{id, QString::fromLatin1(records.toBase64())}}));
    terminal.deliver(RemoteShellSignal::message(key, M{M::ListingEnd{id}}));
    terminal.sent.clear();
    prompt(key);
    ASSERT_TRUE(state.listings().contains("/ok"));
    // The count goes 1 for "/a", back to 0 for "/ok" and 1 for "/c". Without the reset "/c" would
    // be the second and would stop the channel here.
    timeOut("/c");
    EXPECT_EQ(channel->phase(), RemoteShellChannel::Phase::active) << "one time-out since the last success";

    // The second time-out in a row. No prompt is delivered afterwards, since the channel has to
    // stop at the time-out itself.
    channel->requestListing("/b");
    clock.advance(200ms);
    clock.advance(15s);
    EXPECT_EQ(channel->phase(), RemoteShellChannel::Phase::stopped);
    EXPECT_EQ(state.integration(), RemoteIntegrationStatus::unavailable("The remote shell stopped answering Quillora.", true));
}

TEST_F(ChannelTest, shutdownFailsOpenTransfersAndSilencesTheChannel)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    clock.advance(400ms);
    install();
    // The clock is not advanced, so this download is still waiting in the queue. Shutdown must
    // fail queued transfers as well as running ones.
    const auto id = channel->requestDownload("/home/u/f", folder.filePath("f"), RemoteTransfer::Purpose::save);
    channel->shutdown();
    EXPECT_EQ(transfer(*id).status, RemoteTransfer::Status::failed("Disconnected"));
    EXPECT_FALSE(terminal.remoteSignalHandler);
    terminal.sent.clear();
    // A minute is longer than the waits used in these tests, so a timer that was left running
    // would show up as typed text.
    clock.advance(60s);
    EXPECT_TRUE(terminal.sent.isEmpty());
}

} // namespace

namespace {

// A typed cd may run only where the installed shell waits at its prompt with nothing typed.
TEST_F(ChannelTest, idlePromptMeansAnInstalledShellWithNothingTypedAndNothingRunning)
{
    terminal.promptLine = QStringLiteral("u@db1:~$");
    make();
    // The line looks like a prompt, but without an installed shell there is no message to confirm
    // it.
    EXPECT_FALSE(channel->isAtIdlePrompt()) << "nothing installed yet";
    clock.advance(400ms);
    const QString key = install();
    EXPECT_TRUE(channel->isAtIdlePrompt());

    terminal.type("ls");
    EXPECT_FALSE(channel->isAtIdlePrompt()) << "the user typed at the prompt";
    // Enter alone does not make the prompt idle again; the check comes after the shell's own
    // prompt message.
    terminal.type("\r");
    prompt(key);
    EXPECT_TRUE(channel->isAtIdlePrompt()) << "the line ran and the prompt is back";

    terminal.alternateScreen = true;
    EXPECT_FALSE(channel->isAtIdlePrompt()) << "a full-screen program is up";
    terminal.alternateScreen = false;

    channel->requestListing(QStringLiteral("/home/u"));
    // Past the quiet period the listing line has been typed, and the prompt stays taken until the
    // operation settles.
    clock.advance(200ms);
    EXPECT_FALSE(channel->isAtIdlePrompt()) << "an operation runs";
}

} // namespace
