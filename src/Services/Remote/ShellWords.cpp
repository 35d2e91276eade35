#include "Services/Remote/ShellWords.h"

#include <QList>
#include <QStringDecoder>

namespace ShellWords {

namespace {

bool isSafe(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '%'
        || c == '+' || c == '=' || c == ':' || c == ',' || c == '.' || c == '/' || c == '-' || c == '_';
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// One code point as text. (QString::fromUcs4 would drop a lone U+FEFF as a byte-order mark.)
QString codePointText(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return (QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c)));
    return QString(QChar(static_cast<char16_t>(c)));
}

void appendUtf8(QByteArray& out, char32_t c)
{
    out.append(codePointText(c).toUtf8());
}

// Length of the valid UTF-8 character at `i`, with its code point in `cp`; 0 when the bytes
// there are not a valid (shortest-form, non-surrogate) character.
int utf8CharAt(const QByteArray& bytes, qsizetype i, char32_t& cp)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void appendOctal(QByteArray& out, unsigned char byte)
{
    out.append('\\');
    out.append(static_cast<char>('0' + ((byte >> 6) & 7)));
    out.append(static_cast<char>('0' + ((byte >> 3) & 7)));
    out.append(static_cast<char>('0' + (byte & 7)));
}

int hexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Reads the escape after a backslash inside $'…', starting at `i` (the character after the
// backslash), appends its bytes and returns the position after it.
qsizetype readAnsiEscape(const QList<char32_t>& text, qsizetype i, QByteArray& out)
{
    const char32_t c = text[i];
    switch (c) {
    case 'a': out.append('\a'); return i + 1;
    case 'b': out.append('\b'); return i + 1;
    case 'e':
    case 'E': out.append('\x1b'); return i + 1;
    case 'f': out.append('\f'); return i + 1;
    case 'n': out.append('\n'); return i + 1;
    case 'r': out.append('\r'); return i + 1;
    case 't': out.append('\t'); return i + 1;
    case 'v': out.append('\v'); return i + 1;
    case '\\':
    case '\'':
    case '"':
    case '?': out.append(char(c)); return i + 1;
    default: break;
    }
    if (c >= '0' && c <= '7') {
        unsigned value = 0;
        qsizetype k = i;
        for (; k < text.size() && k < i + 3 && text[k] >= '0' && text[k] <= '7'; ++k)
            value = value * 8 + unsigned(text[k] - '0');
        out.append(static_cast<char>(value & 0xFF));
        return k;
    }
    if (c == 'x' || c == 'u' || c == 'U') {
        const int maxDigits = c == 'x' ? 2 : (c == 'u' ? 4 : 8);
        char32_t value = 0;
        qsizetype k = i + 1;
        for (; k < text.size() && k < i + 1 + maxDigits && hexDigit(text[k]) >= 0; ++k)
            value = value * 16 + char32_t(hexDigit(text[k]));
        if (k == i + 1) {
            out.append('\\');
            appendUtf8(out, c);
        } else if (c == 'x') {
            out.append(static_cast<char>(value & 0xFF));
        } else if (value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            appendUtf8(out, value);
        }
        return k;
    }
    if (c == 'c' && i + 1 < text.size() && text[i + 1] < 0x80) {
        out.append(static_cast<char>(text[i + 1] & 0x1F));
        return i + 2;
    }
    out.append('\\');
    appendUtf8(out, c);
    return i + 1;
}

} // namespace

QStringList split(const QString& line)
{
    const QList<uint> ucs4 = line.toUcs4();
    const QList<char32_t> text(ucs4.begin(), ucs4.end());
    QStringList words;
    QString word;
    bool started = false;
    char32_t quote = 0; // 0, '\'' or '"'
    bool escaped = false;

    const auto append = [&](char32_t c) { word.append(codePointText(c)); };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (escaped) {
            append(c);
            escaped = false;
            started = true;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote == '"' && c == '\\') {
            escaped = true;
        } else if (quote != 0) {
            append(c);
        } else if (c == '\\') {
            started = started || i + 1 < text.size();
            if (i + 1 < text.size())
                append(text[++i]);
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            // $'…': read up to the closing quote, decoding the escapes into bytes.
            started = true;
            QByteArray bytes;
            qsizetype k = i + 2;
            while (k < text.size() && text[k] != '\'') {
                if (text[k] == '\\' && k + 1 < text.size()) {
                    k = readAnsiEscape(text, k + 1, bytes);
                } else {
                    appendUtf8(bytes, text[k]);
                    ++k;
                }
            }
            // A U+FEFF at the start is a character of the word, not a byte-order mark.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            word.append(QString(decoder(bytes)));
            i = k; // at the closing quote, or past the end
        } else if (c == '\'' || c == '"') {
            quote = c;
            started = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (started) {
                words.append(word);
                word.clear();
                started = false;
            }
        } else {
            append(c);
            started = true;
        }
    }
    if (started)
        words.append(word);
    return words;
}

namespace {

bool isAssignment(const QString& word)
{
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    const QList<uint> name = word.left(equals).toUcs4();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = name[i];
        const bool letter = c == '_' || QChar::isLetter(c);
        if (i == 0 ? !letter : !(letter || QChar::isNumber(c)))
            return false;
    }
    return true;
}

bool isWrapper(const QString& word)
{
    static const QStringList wrappers = {QStringLiteral("command"), QStringLiteral("exec"), QStringLiteral("time"),
                                         QStringLiteral("noglob"), QStringLiteral("nocorrect"),
                                         QStringLiteral("builtin")};
    return wrappers.contains(word);
}

} // namespace

std::optional<qsizetype> indexOfProgram(const QStringList& words)
{
    qsizetype i = 0;
    while (i < words.size()) {
        const QString& word = words[i];
        if (isAssignment(word) || isWrapper(word)) {
            ++i;
        } else if (word == QLatin1String("env")) {
            ++i;
            while (i < words.size() && (isAssignment(words[i]) || words[i].startsWith(QLatin1Char('-'))))
                ++i;
        } else {
            return i;
        }
    }
    return std::nullopt;
}

QByteArray quotedBytes(const QByteArray& word)
{
    bool safe = !word.isEmpty() && word[0] != '='; // zsh expands a leading "=" (=cmd is its path).
    bool needsEscapes = false;
    for (qsizetype i = 0; i < word.size();) {
        char32_t cp = 0;
        const int length = utf8CharAt(word, i, cp);
        if (length == 0 || isControl(cp)) {
            needsEscapes = true;
            break;
        }
        safe = safe && isSafe(cp);
        i += length;
    }

    if (needsEscapes) {
        QByteArray out = "$'";
        for (qsizetype i = 0; i < word.size();) {
            char32_t cp = 0;
            const int length = utf8CharAt(word, i, cp);
            if (length == 0) {
                appendOctal(out, static_cast<unsigned char>(word[i]));
                i += 1;
                continue;
            }
            if (isControl(cp) || cp == '\'' || cp == '!') {
                for (int k = 0; k < length; ++k)
                    appendOctal(out, static_cast<unsigned char>(word[i + k]));
            } else if (cp == '\\') {
                out.append("\\\\");
            } else {
                out.append(word.mid(i, length));
            }
            i += length;
        }
        out.append('\'');
        return out;
    }
    if (safe)
        return word;

    QByteArray out = "'";
    for (const char c : word) {
        if (c == '\'')
            out.append("'\\''");
        else
            out.append(c);
    }
    out.append('\'');
    return out;
}

QString quoted(const QString& word)
{
    return QString::fromUtf8(quotedBytes(word.toUtf8()));
}

} // namespace ShellWords
