/*
 * Turns the text of an askpass message into a checked request, and the user's answer into the
 * single line sent back. parse() gives up at the first field that fails, so a request it returns
 * has a known kind, a well-formed reply name and a strictly decoded prompt. reply() combines
 * replyLine() with the stored path and leaves the writing to a background thread.
 */
#include "Services/SandboxAskpassRequest.h"

#include "Platform/AppPaths.h"
#include "Platform/Base64.h"
#include "Platform/Resources.h"
#include "Platform/Utf8.h"
#include "Services/GraphemeString.h"
#include "Services/SandboxAskpassReply.h"

#include <algorithm>

namespace {

const QLatin1String replyNamePrefix("qx-askpass.");
constexpr qsizetype replyNameSuffixLength = 8;

// Compares ranges because QChar::isLetterOrNumber() would also accept letters and digits of other
// scripts.
bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

// The first `count` user-perceived characters of `text`, so that a cut never splits a
// character, a surrogate pair or a combining sequence.
QString leadingCharacters(const QString& text, int count)
{
    // A text never has more characters than UTF-16 units, so a short one needs no segmentation.
    if (text.size() <= count)
        return text;
    const GraphemeString characters(text);
    return characters.count() <= count ? text : characters.slice(0, count).toString();
}

} // namespace

std::optional<SandboxAskpassRequest> SandboxAskpassRequest::parse(const QString& text, const QString& temporaryDirectory)
{
    // Split at the first two ";" only, so the third field is the rest.
    const qsizetype first = text.indexOf(QLatin1Char(';'));
    // In "secret;qx-askpass.Ab12Cd34;UGFzcw==" the separators are at 6 and 26, so the name is the
    // 19 characters from 7 and the prompt decodes to "Pass".
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(QLatin1Char(';'), first + 1);
    if (second < 0)
        return std::nullopt;

    const std::optional<Kind> kind = kindFromRawValue(QStringView(text).left(first));
    if (!kind)
        return std::nullopt;
    const QStringView name = QStringView(text).mid(first + 1, second - first - 1);
    // Must precede the joining with the folder below: a valid name has no slash, so the path
    // cannot leave that folder.
    if (!isValidReplyName(name))
        return std::nullopt;
    // A character outside Latin-1 becomes "?", which is no base64 either.
    const std::optional<QByteArray> promptBytes = Base64::decode(QStringView(text).mid(second + 1).toLatin1());
    if (!promptBytes)
        return std::nullopt;
    const std::optional<QString> prompt = Utf8::decodeStrict(*promptBytes);
    if (!prompt)
        return std::nullopt;

    SandboxAskpassRequest request;
    request.kind = *kind;
    request.prompt = leadingCharacters(*prompt, maximumPromptLength);
    // "/tmp//" is cut to "/tmp" and gives "/tmp/qx-askpass.Ab12Cd34"; a bare "/" is kept and gets
    // no second slash.
    QString folder = temporaryDirectory;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    request.replyPath = (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + name.toString();
    return request;
}

bool SandboxAskpassRequest::isValidReplyName(QStringView name)
{
    if (!name.startsWith(replyNamePrefix))
        return false;
    const QStringView suffix = name.mid(replyNamePrefix.size());
    return suffix.size() == replyNameSuffixLength && std::all_of(suffix.begin(), suffix.end(), isAsciiLetterOrDigit);
}

QByteArray SandboxAskpassRequest::replyLine(const std::optional<QString>& answer)
{
    if (!answer)
        return QByteArrayLiteral("0\n");
    // For "\r\nyes\nno" the empty lines at 0 and 1 are skipped, "yes" is taken from 2 to 5, and
    // the result is "1yes\n". An empty answer gives "1\n", which stays distinct from the "0\n" of
    // a cancelled one.
    qsizetype start = 0;
    QStringView firstLine;
    while (start <= answer->size()) {
        qsizetype end = start;
        while (end < answer->size() && !isLineBreak(answer->at(end)))
            ++end;
        if (end > start) {
            firstLine = QStringView(*answer).mid(start, end - start);
            break;
        }
        start = end + 1;
    }
    return '1' + firstLine.toUtf8() + '\n';
}

void SandboxAskpassRequest::reply(const std::optional<QString>& answer) const
{
    SandboxAskpassReply::writeInBackground(replyPath, replyLine(answer));
}

QString SandboxAskpassRequest::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::Secret:
        return QStringLiteral("secret");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Confirm:
        return QStringLiteral("confirm");
    }
    return {};
}

std::optional<SandboxAskpassRequest::Kind> SandboxAskpassRequest::kindFromRawValue(QStringView text)
{
    // Comparing with rawValue() keeps one spelling for both directions. A new kind has to join
    // this list too, or parse() rejects it.
    for (const Kind kind : {Kind::Secret, Kind::Text, Kind::Confirm}) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<QString> SandboxAskpassRequest::temporaryDirectory()
{
    return AppPaths::privateTemporary();
}

QString SandboxAskpassRequest::scriptPath()
{
    return Resources::path(QStringLiteral("quillora_askpass"), QStringLiteral("zsh"));
}
