/*
 * Runs the integration scripts in a real shell on a pseudo-terminal and turns what comes back into
 * typed messages for tests. install() must succeed first, because it sets the key by which later
 * replies are recognised. A command is then sent, its output is awaited up to the keyed prompt,
 * and the escape sequences in that stretch are parsed and checked against the operation's id.
 * Uploads take an extra step in the middle, since data may only follow once the remote side says
 * it is ready. Failures come back as assertion results with a reason.
 */
#include "RemoteShellDriver.h"

#include "Services/Remote/RemoteShellMessageParser.h"
#include "Services/Remote/RemoteShellScript.h"
#include "support/PtyDriver.h"

#include <QRegularExpression>

#include <termios.h>

using M = RemoteShellMessage;

RemoteShellDriver::RemoteShellDriver(PtyDriver& pty)
    : m_pty(pty)
{
}

// Reads the sequences that start with ESC ] and end with BEL, and skips ordinary text between
// them. A sequence whose BEL has not arrived is left out, so callers wait for the BEL before they
// scan.
QList<RemoteShellSignal> RemoteShellDriver::signalsIn(const QByteArray& output)
{
    QList<RemoteShellSignal> found;
    qsizetype at = output.indexOf("\x1b]");
    while (at >= 0) {
        const qsizetype start = at + 2;
        const qsizetype end = output.indexOf('\a', start);
        if (end < 0)
            break;
        const qsizetype restart = output.indexOf("\x1b]", start);
        // A new start before the BEL means the earlier sequence was cut off. In "ESC]0;ab
        // ESC]1337;x BEL" the scan moves to the second start, so the good message is not swallowed
        // by the broken one.
        if (restart >= 0 && restart < end) {
            at = restart;
            continue;
        }
        const QByteArray body = output.mid(start, end - start);
        if (body.startsWith("1337;")) {
            // A body at or above the limit is counted and not parsed, so a test can tell a message
            // that was too long from one that was never sent. Bodies the parser rejects are
            // skipped silently.
            if (body.size() >= bodyLimit)
                ++m_oversizeBodies;
            else if (auto signal = RemoteShellMessageParser::parse(QString::fromUtf8(body)))
                found.append(*signal);
        }
        at = output.indexOf("\x1b]", end + 1);
    }
    return found;
}

// Types a loader line with a fresh token and accepts only a reply that carries the same token. The
// caller passes an empty reply, because a filled one would hide that nothing was found.
testing::AssertionResult RemoteShellDriver::typeLoader(std::optional<RemoteLoaderReply>& reply)
{
    const QString token = RemoteShellScript::makeToken(8);
    m_pty.clearOutput();
    m_pty.send(RemoteShellScript::loaderLine(token));
    const QByteArray marker = "QuilloraRL=" + token.toLatin1() + ";";
    // The echo of the typed line holds the marker too, but never right after "1337;".
    if (auto result = m_pty.waitForOutput("1337;" + marker); !result)
        return result;
    // The marker shows only that the reply has begun, and signalsIn() can't read a sequence before
    // its BEL.
    if (auto result = m_pty.waitForOutput("\a"); !result)
        return result;
    for (const RemoteShellSignal& signal : signalsIn(m_pty.output())) {
        if (const RemoteLoaderReply* loader = signal.loaderReply(); loader && loader->token() == token)
            reply = *loader;
    }
    if (!reply)
        return testing::AssertionFailure() << "no loader reply could be read";
    return testing::AssertionSuccess();
}

testing::AssertionResult RemoteShellDriver::install(RemoteShellMessage::Ready& ready)
{
    std::optional<RemoteLoaderReply> loader;
    if (auto result = typeLoader(loader); !result)
        return result;
    // The reply is set whenever typeLoader() succeeds. It may still be a refusal, which has no
    // shell to pick a script for.
    const auto* accepted = loader->as<RemoteLoaderReply::Ready>();
    if (!accepted)
        return testing::AssertionFailure() << "the shell answered unsupported";
    const auto script = RemoteShellScript::script(accepted->shell);
    if (!script)
        return testing::AssertionFailure() << "the integration script is missing";

    // Stored before anything is awaited, because waitForPrompt() builds its search text from it.
    // If a later step fails, the new key stays in place.
    m_key = RemoteShellScript::makeToken(32);
    const QString boot = RemoteShellScript::makeToken(8);
    // The output is not cleared after the loader, so this mark keeps the loader's reply out of the
    // scan below.
    const qsizetype from = m_pty.output().size();
    m_pty.send(RemoteShellScript::payloadLines(*script, m_key, boot).join());
    if (auto result = m_pty.waitForOutput("1337;QuilloraR=" + m_key.toLatin1() + ";ready;", operationTimeoutMs); !result)
        return result;
    if (auto result = waitForPrompt(operationTimeoutMs); !result)
        return result;

    std::optional<M::Ready> found;
    for (const RemoteShellSignal& signal : signalsIn(m_pty.output().mid(from))) {
        const auto* message = signal.keyedMessage();
        if (message && message->key == m_key && message->message.as<M::Ready>())
            found = *message->message.as<M::Ready>();
    }
    if (!found)
        return testing::AssertionFailure() << "the ready message could not be read";
    // The boot value was made for this payload alone, so a match shows that the script just sent
    // is the one that answered.
    if (found->bootToken != boot)
        return testing::AssertionFailure() << "ready carries the boot value " << found->bootToken.toStdString();
    ready = *found;
    return testing::AssertionSuccess();
}

// The limit applies to each of the two waits, so the call can take up to twice timeoutMs. The key
// is part of the search, so a prompt from a shell with another key does not count.
testing::AssertionResult RemoteShellDriver::waitForPrompt(int timeoutMs)
{
    if (auto result = m_pty.waitForOutput("1337;QuilloraR=" + m_key.toLatin1() + ";prompt;", timeoutMs); !result)
        return result;
    return m_pty.waitForOutput("\a", timeoutMs);
}

// Keeps the messages under the current key, in the order they came, and requires a prompt as the
// last one. A message after the prompt would belong to no finished command, so it makes the call
// fail.
testing::AssertionResult RemoteShellDriver::collect(Reply& reply, qsizetype from)
{
    reply.output = m_pty.output().mid(from);
    reply.messages.clear();
    for (const RemoteShellSignal& signal : signalsIn(reply.output)) {
        if (const auto* message = signal.keyedMessage(); message && message->key == m_key)
            reply.messages.append(message->message);
    }
    if (reply.messages.isEmpty() || !reply.messages.last().as<M::Prompt>())
        return testing::AssertionFailure() << "the replies do not end with a prompt";
    return testing::AssertionSuccess();
}

testing::AssertionResult RemoteShellDriver::run(const QByteArray& line, Reply& reply, int timeoutMs)
{
    begin(line);
    return finish(reply, timeoutMs);
}

// The first half of run(), separate so that a test can act while the command is running. It must
// be followed by finish(), which reads from the position stored here.
void RemoteShellDriver::begin(const QByteArray& line)
{
    // Cleared before sending, so a prompt left over from an earlier command can't end the next
    // wait too soon.
    m_pty.clearOutput();
    m_from = m_pty.output().size();
    m_pty.send(line);
}

testing::AssertionResult RemoteShellDriver::finish(Reply& reply, int timeoutMs)
{
    if (auto result = waitForPrompt(timeoutMs); !result)
        return result;
    return collect(reply, m_from);
}

// The status and path are handed back even if the remote side reports an error, so the caller must
// check the status. The kinds are added to what the listing already holds, so pass a fresh one.
testing::AssertionResult RemoteShellDriver::list(const QByteArray& path, Listing& listing)
{
    const QString id = RemoteShellScript::makeToken(8);
    if (auto result = run(RemoteShellScript::listingLine(id, QString::fromUtf8(path)), listing.reply); !result)
        return result;
    const auto begin = listing.reply.first<M::ListingBegin>();
    if (!begin || begin->operation != id)
        return testing::AssertionFailure() << "no listing begin for the operation";
    listing.status = begin->status;
    listing.path = begin->path;
    QString joined;
    for (const M::ListingData& data : listing.reply.all<M::ListingData>()) {
        if (data.operation != id)
            return testing::AssertionFailure() << "a listing piece carries another operation id";
        // The pieces are joined before decoding because a cut may fall inside a group of four
        // base64 characters.
        joined += data.chunk;
    }
    const auto end = listing.reply.first<M::ListingEnd>();
    if (!end || end->operation != id)
        return testing::AssertionFailure() << "no listing end for the operation";
    const QByteArray records = QByteArray::fromBase64(joined.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the result again must give the same text. This catches broken input, for which the
    // decoder returns nothing, and incomplete padding too.
    if (records.toBase64() != joined.toLatin1())
        return testing::AssertionFailure() << "the listing is not valid base64";
    for (const QByteArray& record : records.split('\0')) {
        // The NUL after the last record leaves an empty piece at the end of the split.
        if (record.isEmpty())
            continue;
        // A record is a kind byte, a slash and at least one byte of name: "d/www" is stored as
        // "www" with kind 'd'.
        if (record.size() < 3 || record[1] != '/')
            return testing::AssertionFailure() << "malformed record " << record.toStdString();
        if (record[0] == '#') {
            const QByteArray directive = record.mid(2);
            if (!directive.startsWith("total="))
                return testing::AssertionFailure() << "unknown directive " << directive.toStdString();
            // For "#/total=2" the directive is "total=2", and the text after its first six
            // characters gives 2.
            listing.total = directive.mid(6).toLongLong();
            continue;
        }
        listing.kinds.insert(record.mid(2), record[0]);
    }
    return testing::AssertionSuccess();
}

// A missing end message is not a failure here; it is reported through ended, so tests can check
// broken downloads. Content is appended, so the caller passes a fresh Download.
testing::AssertionResult RemoteShellDriver::download(const QByteArray& path, Download& download)
{
    const QString id = RemoteShellScript::makeToken(8);
    if (auto result = run(RemoteShellScript::downloadLine(id, QString::fromUtf8(path)), download.reply); !result)
        return result;
    const auto begin = download.reply.first<M::DownloadBegin>();
    if (!begin || begin->operation != id)
        return testing::AssertionFailure() << "no download begin for the operation";
    download.status = begin->status;
    download.size = begin->byteCount;
    for (const M::DownloadData& data : download.reply.all<M::DownloadData>()) {
        const QByteArray chunk = data.chunk.toLatin1();
        const QByteArray decoded = QByteArray::fromBase64(chunk, QByteArray::AbortOnBase64DecodingErrors);
        // Unlike in a listing, each piece must be complete base64 by itself, so that it can be
        // decoded and written as it arrives. "YWJj" gives "abc", while a piece cut to "YWJ" is
        // refused.
        if (data.operation != id || decoded.toBase64() != chunk)
            return testing::AssertionFailure() << "a download piece is not complete base64 of the operation";
        download.content += decoded;
    }
    const auto end = download.reply.first<M::DownloadEnd>();
    download.ended = end && end->operation == id;
    return testing::AssertionSuccess();
}

// Can't use run(), because the data must wait for the ready reply. The line announces the full
// size even if the chosen ending sends less, which is how a cancelled upload comes up short.
testing::AssertionResult RemoteShellDriver::upload(const QByteArray& path, const QByteArray& data, UploadEnd end, Upload& upload)
{
    const QString id = RemoteShellScript::makeToken(8);
    m_pty.clearOutput();
    const qsizetype from = m_pty.output().size();
    m_pty.send(RemoteShellScript::receiveLine(id, QString::fromUtf8(path), data.size()));
    if (auto result = m_pty.waitForOutput("1337;QuilloraR=" + m_key.toLatin1() + ";rr;"); !result)
        return result;
    if (auto result = m_pty.waitForOutput("\a"); !result)
        return result;
    std::optional<M::ReceiveReady> ready;
    for (const RemoteShellSignal& signal : signalsIn(m_pty.output().mid(from))) {
        if (const auto* message = signal.keyedMessage(); message && message->key == m_key && message->message.as<M::ReceiveReady>())
            ready = *message->message.as<M::ReceiveReady>();
    }
    if (!ready || ready->operation != id)
        return testing::AssertionFailure() << "no receive-ready reply for the operation";
    upload.ready = ready->status;
    // If the remote side refuses, no data is sent, since the shell would read those lines as
    // commands. The call then goes straight to the prompt.
    if (ready->status == RemoteShellStatus::Kind::Ready) {
        // Termios calls on the master read the terminal's (the slave side's) modes.
        termios modes {};
        // Read before any data goes out, while the receiver is waiting, so a test can see which
        // local modes it has set. The field stays as it was if the call fails.
        if (::tcgetattr(m_pty.process().masterFd(), &modes) == 0)
            upload.modesWhileReceiving = modes.c_lflag;
        const QByteArray block = RemoteShellScript::dataBlock(data);
        switch (end) {
        case UploadEnd::Complete:
            m_pty.send(block + ".\n");
            break;
        case UploadEnd::CancelBeforeStream:
            m_pty.send(".\n");
            break;
        case UploadEnd::CancelDuringStream:
            // Sends the first half, for example 50 of 100 bytes. The line break in front of the
            // dot ends the line that was cut, because the dot must stand on a line of its own to
            // end the data.
            m_pty.send(block.left(block.size() / 2) + "\n.\n");
            break;
        }
    }
    if (auto result = waitForPrompt(operationTimeoutMs); !result)
        return result;
    if (auto result = collect(upload.reply, from); !result)
        return result;
    // A missing result is not an error here: upload.result keeps its value and the caller decides
    // whether one was due.
    if (const auto ul = upload.reply.first<M::UploadResult>()) {
        if (ul->operation != id)
            return testing::AssertionFailure() << "the upload result carries another operation id";
        upload.result = ul->status;
    }
    return testing::AssertionSuccess();
}
