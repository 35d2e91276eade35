#include "Platform/TerminalView/TerminalLinkOpener.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr qsizetype maximumAddressLength = 4096;
// The link text quoted in the question is cut to this many characters.
constexpr qsizetype maximumQuotedText = 200;

bool opensAtOnce(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// A host as compared: lower case, in its ASCII (punycode) form, without a leading "www.".
QString comparableHost(const QString& host)
{
    QString ascii = QString::fromLatin1(QUrl::toAce(host.toLower()));
    if (ascii.isEmpty())
        ascii = host.toLower();
    if (ascii.startsWith(QLatin1String("www.")))
        ascii.remove(0, 4);
    return ascii;
}

// The e-mail address of a mailto: URL's path or of text, lower case; absent when it is none.
std::optional<QString> emailAddress(const QString& text)
{
    static const QRegularExpression email(QStringLiteral("^[^@\\s/:]+@((?:[^@\\s./:]+\\.)+[^@\\s./:]{2,})$"));
    const QRegularExpressionMatch match = email.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return text.left(match.capturedStart(1)).toLower() + comparableHost(match.captured(1));
}

// The host of "scheme://authority/..." (user and port left out), or of "host/..." text.
QString hostOfAuthority(const QString& rest)
{
    static const QRegularExpression end(QStringLiteral("[/?#]"));
    const qsizetype stop = rest.indexOf(end);
    QString authority = stop < 0 ? rest : rest.left(stop);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    if (!authority.startsWith(QLatin1Char('['))) {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            authority.truncate(colon);
    }
    return comparableHost(authority);
}

// What a word of link text names, if anything.
std::optional<QString> addressNamedByWord(QString word)
{
    // Sentence punctuation after an address is not part of it.
    while (!word.isEmpty() && QStringLiteral(".,:;!?").contains(word.back()))
        word.chop(1);
    if (word.isEmpty())
        return std::nullopt;
    if (word.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        const QString rest = word.mid(7);
        const qsizetype query = rest.indexOf(QLatin1Char('?'));
        return emailAddress(query < 0 ? rest : rest.left(query));
    }
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (const QRegularExpressionMatch match = withScheme.match(word); match.hasMatch())
        return hostOfAuthority(word.mid(match.capturedLength()));
    if (const auto email = emailAddress(word))
        return email;
    // "www.example.org" alone, or a dotted host followed by a path ("example.org/docs"); a
    // dotted word alone is more often a file name than a host.
    static const QRegularExpression hostWithPath(QStringLiteral("^(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}(?::[0-9]+)?/"));
    if (word.startsWith(QLatin1String("www."), Qt::CaseInsensitive) || hostWithPath.match(word).hasMatch())
        return hostOfAuthority(word);
    return std::nullopt;
}

// Outside text made safe to show in a plain label: control characters and the bidirectional
// formatting characters as "\u{XXXX}", so the text can neither reorder what is around it nor
// hide part of itself.
QString escapedText(const QString& text)
{
    QString shown;
    for (const char32_t c : text.toUcs4()) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        const bool bidi = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069);
        if (control || bidi)
            shown += QStringLiteral("\\u{%1}").arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

QUrl parsed(const QByteArray& address)
{
    return QUrl(QString::fromUtf8(address), QUrl::StrictMode);
}

} // namespace

std::optional<QString> TerminalLinkOpener::encodedAddress(const QByteArray& address)
{
    if (address.isEmpty() || address.size() > maximumAddressLength)
        return std::nullopt;
    const QUrl url = parsed(address);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.host().isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("mailto") && url.path().isEmpty())
        return std::nullopt;
    // One argument, fully encoded: the address cannot pass options or words to the opener.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (encoded.isEmpty() || encoded.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return encoded;
}

bool TerminalLinkOpener::isOpenable(const QByteArray& address)
{
    return encodedAddress(address).has_value();
}

QString TerminalLinkOpener::shownAddress(const QByteArray& address)
{
    if (const auto encoded = encodedAddress(address))
        return *encoded;
    QString shown;
    for (const char byte : address.left(maximumAddressLength)) {
        const auto value = static_cast<unsigned char>(byte);
        if (value > 0x20 && value < 0x7F)
            shown += QLatin1Char(byte);
        else
            shown += QStringLiteral("%%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}

std::optional<QString> TerminalLinkOpener::namedAddress(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s<>()\\[\\]{}\"'`,;|]+"));
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
        if (auto named = addressNamedByWord(word))
            return named;
    }
    return std::nullopt;
}

std::optional<QString> TerminalLinkOpener::addressKey(const QByteArray& address)
{
    const auto encoded = encodedAddress(address);
    if (!encoded)
        return std::nullopt;
    const QUrl url = parsed(address);
    if (url.scheme().toLower() == QLatin1String("mailto"))
        return emailAddress(url.path(QUrl::FullyDecoded)).value_or(*encoded);
    if (!url.host().isEmpty())
        return comparableHost(url.host(QUrl::FullyDecoded));
    return *encoded;
}

TerminalLinkOpener::Decision TerminalLinkOpener::decide(const QByteArray& address, const QString& linkText)
{
    if (!isOpenable(address))
        return Decision::refuse;
    if (!opensAtOnce(parsed(address).scheme().toLower()))
        return Decision::confirm;
    if (const auto named = namedAddress(linkText); named && named != addressKey(address))
        return Decision::confirm;
    return Decision::open;
}

QString TerminalLinkOpener::confirmationText(const QByteArray& address, const QString& linkText)
{
    const QString shown = shownAddress(address);
    if (const auto named = namedAddress(linkText); named && named != addressKey(address)) {
        QString quoted = escapedText(linkText.simplified());
        if (quoted.size() > maximumQuotedText)
            quoted = quoted.left(maximumQuotedText) + QChar(0x2026);
        return QStringLiteral("The link's text reads \u201C%1\u201D, but it opens another address:\n\n%2\n\nOpen it?")
            .arg(quoted, shown);
    }
    return QStringLiteral("This link opens an address that is not a web page or an e-mail address:\n\n%1\n\n"
                          "It is handed to the program your desktop chooses for it. Open it?")
        .arg(shown);
}

bool TerminalLinkOpener::open(const QByteArray& address)
{
    const auto argument = encodedAddress(address);
    if (!argument)
        return false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {*argument});
}
