/*
 * Turns one OSC 1337 body into a typed signal, keeping no state between calls. parse() finds a
 * marker and cuts the terminator, parseLoader() or parseMessage() splits the rest at semicolons,
 * and fields() gathers the named values from which the result is built. A missing required part
 * gives nullopt, which travels up unchanged, while other missing fields fall back to defaults.
 * Percent-decoding comes last, after the splitting, so encoded separators inside a value cannot
 * break the grammar.
 */
#include "Services/Remote/RemoteShellMessageParser.h"

#include "Platform/PercentEncoding.h"
#include "Platform/StrictInteger.h"

#include <limits>

namespace RemoteShellMessageParser {

namespace {

// Absent for a missing field as well as for a refused value, so each caller picks its own default.
// The int limits passed as bounds keep the cast below lossless.
std::optional<int> intField(const QHash<QString, QString>& named, const QString& name)
{
    const auto it = named.constFind(name);
    if (it == named.constEnd())
        return std::nullopt;
    const auto value = StrictInteger::parse(*it, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!value)
        return std::nullopt;
    return int(*value);
}

// A byte count: a non-negative decimal integer. Anything else, a negative count included, is
// absent, so a peer cannot announce a size the receiver would have to make sense of.
std::optional<qint64> byteCountField(const QHash<QString, QString>& named, const QString& name)
{
    const auto it = named.constFind(name);
    if (it == named.constEnd())
        return std::nullopt;
    return StrictInteger::parse(*it, 0, std::numeric_limits<qint64>::max());
}

// For values that are not percent-encoded. A missing name reads as empty text, just like "d=", and
// base64 content is handed on still encoded.
QString text(const QHash<QString, QString>& named, const char* name)
{
    return named.value(QLatin1String(name));
}

// For free texts such as paths. A ";" inside one must arrive as %3B: a bare one would already have
// ended the field in the split.
QString decoded(const QHash<QString, QString>& named, const char* name)
{
    return PercentEncoding::decodeOrKeep(named.value(QLatin1String(name)));
}

// Without an "st" field the word is empty, which becomes Other and not Ok, so a reply that lacks
// its status does not pass for a success.
RemoteShellStatus status(const QHash<QString, QString>& named)
{
    return RemoteShellStatus::fromWord(named.value(QStringLiteral("st")));
}

// Kinds are matched exactly, and an unknown one gives nullopt, so a new kind needs a branch here
// before parse() can deliver it. Only "ready" can be refused because of a field.
std::optional<RemoteShellMessage> buildMessage(const QString& kind, const QHash<QString, QString>& f)
{
    using M = RemoteShellMessage;
    const QString op = text(f, "op");
    if (kind == QLatin1String("ready")) {
        const auto shell = RemoteShellScript::shellNamed(text(f, "sh"));
        if (!shell)
            return std::nullopt;
        RemoteShellIdentity identity;
        identity.shell = *shell;
        identity.shellVersion = text(f, "ver");
        identity.user = decoded(f, "u");
        identity.host = decoded(f, "host");
        identity.home = decoded(f, "home");
        // value_or() covers a missing or malformed count, the test below covers zero and
        // negatives: ph=3 stays 3, while ph=0 and ph=x both give 1.
        const int rows = intField(f, QStringLiteral("ph")).value_or(1);
        return M{M::Ready{op, identity, decoded(f, "cwd"), rows >= 2 ? rows : 1}};
    }
    // Here "st" is a number, not a status word as in the kinds below.
    if (kind == QLatin1String("prompt"))
        return M{M::Prompt{intField(f, QStringLiteral("st")).value_or(0)}};
    if (kind == QLatin1String("cwd"))
        return M{M::WorkingDirectory{decoded(f, "p")}};
    if (kind == QLatin1String("exec"))
        return M{M::CommandStarted{decoded(f, "c")}};
    if (kind == QLatin1String("ls"))
        return M{M::ListingBegin{op, decoded(f, "p"), status(f)}};
    if (kind == QLatin1String("lsd"))
        return M{M::ListingData{op, text(f, "d")}};
    if (kind == QLatin1String("lse"))
        return M{M::ListingEnd{op}};
    // The size stays optional, so an unknown size can be told from an empty file announced with
    // size=0.
    if (kind == QLatin1String("dl"))
        return M{M::DownloadBegin{op, decoded(f, "p"), status(f), byteCountField(f, QStringLiteral("size"))}};
    if (kind == QLatin1String("dld"))
        return M{M::DownloadData{op, text(f, "d")}};
    if (kind == QLatin1String("dle"))
        return M{M::DownloadEnd{op}};
    if (kind == QLatin1String("rr"))
        return M{M::ReceiveReady{op, decoded(f, "p"), status(f)}};
    if (kind == QLatin1String("ul"))
        return M{M::UploadResult{op, decoded(f, "p"), status(f)}};
    if (kind == QLatin1String("done"))
        return M{M::OperationDone{op}};
    return std::nullopt;
}

} // namespace

std::optional<RemoteShellSignal> parse(const QString& body)
{
    // Neither marker can match inside the other, as one has "L" where the other has "=". Once the
    // loader marker is found, a malformed reply ends in nullopt and the message marker is not
    // tried.
    const qsizetype loader = body.indexOf(loaderMarker);
    if (loader >= 0)
        return parseLoader(trimmingTerminator(body.mid(loader + loaderMarker.size())));
    const qsizetype message = body.indexOf(messageMarker);
    if (message >= 0)
        return parseMessage(trimmingTerminator(body.mid(message + messageMarker.size())));
    return std::nullopt;
}

std::optional<RemoteShellSignal> parseLoader(const QString& text)
{
    // split() yields at least one piece even for empty text, so first() has an element to read.
    const QStringList pieces = text.split(QLatin1Char(';'));
    const QString token = pieces.first();
    if (token.isEmpty())
        return std::nullopt;
    const auto named = fields(pieces.mid(1));
    const QString st = named.value(QStringLiteral("st"));
    if (st == QLatin1String("ready")) {
        if (const auto shell = RemoteShellScript::shellNamed(named.value(QStringLiteral("sh"))))
            return RemoteShellSignal::loader(RemoteLoaderReply::ready(token, *shell));
        // Ready, but from a shell with an unknown name: the token still gets its answer, as
        // unsupported.
        return RemoteShellSignal::loader(RemoteLoaderReply::unsupported(token));
    }
    if (st == QLatin1String("unsupported"))
        return RemoteShellSignal::loader(RemoteLoaderReply::unsupported(token));
    return std::nullopt;
}

std::optional<RemoteShellSignal> parseMessage(const QString& text)
{
    // For "ab12;cwd;p=/tmp" the key is "ab12", the kind "cwd" and the only field p.
    const QStringList pieces = text.split(QLatin1Char(';'));
    if (pieces.size() < 2)
        return std::nullopt;
    auto message = buildMessage(pieces[1], fields(pieces.mid(2)));
    if (!message)
        return std::nullopt;
    return RemoteShellSignal::message(pieces[0], std::move(*message));
}

QString trimmingTerminator(const QString& text)
{
    // An OSC ends with BEL or with ESC and a backslash; cutting at the ESC drops both bytes of the
    // second form.
    qsizetype end = text.indexOf(QChar(0x07));
    if (end < 0)
        end = text.indexOf(QChar(0x1B));
    return end < 0 ? text : text.left(end);
}

QHash<QString, QString> fields(const QStringList& namedFields)
{
    QHash<QString, QString> named;
    for (const QString& field : namedFields) {
        // Only the first "=" separates, because base64 padding holds more of them: "d=QQ==" gives
        // the name "d" and the value "QQ==".
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        named.insert(field.left(equals), field.mid(equals + 1));
    }
    return named;
}

} // namespace RemoteShellMessageParser
