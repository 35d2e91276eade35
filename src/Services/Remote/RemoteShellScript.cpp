#include "Services/Remote/RemoteShellScript.h"

#include "Platform/Resources.h"
#include "Platform/Utf8.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>
#include <QtGlobal>

namespace RemoteShellScript {

namespace {

constexpr int lineLength = 76;

// Stops the program when `value` is not a non-empty run of lowercase hexadecimal digits: it is
// about to be typed into a shell unquoted.
void requireHex(const QString& value, const char* what)
{
    bool valid = !value.isEmpty();
    for (const QChar c : value)
        valid = valid && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    if (!valid)
        qFatal("RemoteShellScript: %s is not lowercase hexadecimal", what);
}

QByteArray encoded(const QString& text)
{
    return text.toUtf8().toBase64();
}

QByteArray operationLine(const char* kind, const QString& operation, const QByteArrayList& arguments)
{
    requireHex(operation, "operation id");
    QByteArray line = " __qx_op ";
    line += kind;
    line += ' ';
    line += operation.toLatin1();
    line += ' ';
    line += arguments.join(' ');
    line += '\r';
    return line;
}

} // namespace

QString shellName(Shell shell)
{
    return shell == Shell::Zsh ? QStringLiteral("zsh") : QStringLiteral("bash");
}

std::optional<Shell> shellNamed(const QString& name)
{
    if (name == QLatin1String("zsh"))
        return Shell::Zsh;
    if (name == QLatin1String("bash"))
        return Shell::Bash;
    return std::nullopt;
}

QString makeToken(int length)
{
    if (length < 0)
        qFatal("RemoteShellScript: negative token length");
    static const char digits[] = "0123456789abcdef";
    QString token;
    token.reserve(length);
    for (int i = 0; i < length; ++i)
        token.append(QLatin1Char(digits[QRandomGenerator::system()->generate64() & 0xF]));
    return token;
}

std::optional<QString> script(Shell shell, const QString& resourceFolder)
{
    const QString extension = shellName(shell);
    QByteArray bytes;
    if (resourceFolder.isEmpty()) {
        const Resources::Contents contents = Resources::read(QStringLiteral("quillora_remote"), extension);
        if (contents.status != Resources::Status::Found)
            return std::nullopt;
        bytes = contents.bytes;
    } else {
        QFile file(QDir(resourceFolder).filePath(QStringLiteral("quillora_remote.") + extension));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bytes = file.readAll();
    }
    return Utf8::decodeStrict(bytes);
}

QByteArray loaderLine(const QString& token)
{
    requireHex(token, "install token");
    const QByteArray t = token.toLatin1();
    QByteArray line;
    line += R"( case "${ZSH_VERSION-}${BASH_VERSION-}" in )";
    line += R"('') printf '\033]1337;QuilloraRL=%s;st=unsupported\007' )";
    line += t;
    line += ";; ";
    line += R"(*) __qx_p=; printf '\033]1337;QuilloraRL=%s;st=ready;sh=%s\007' )";
    line += t;
    line += R"( "${ZSH_VERSION:+zsh}${BASH_VERSION:+bash}"; )";
    line += R"(while IFS= read -r __qx_l; do [ "$__qx_l" = . ] && break; __qx_p=$__qx_p$__qx_l; done; )";
    line += R"x(eval "$(printf %s "$__qx_p" | { command base64 -d 2>/dev/null || command base64 -D; })"; )x";
    line += "unset __qx_p __qx_l;; esac\r";
    return line;
}

QByteArrayList payloadLines(const QString& script, const QString& key, const QString& bootToken)
{
    requireHex(key, "integration key");
    requireHex(bootToken, "boot value");
    const QByteArray text = "__qx_key=" + key.toLatin1() + "\n__qx_boot=" + bootToken.toLatin1() + "\n" + script.toUtf8();
    QByteArrayList lines = dataLines(text);
    lines.append(".\n");
    return lines;
}

QByteArrayList dataLines(const QByteArray& bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArrayList lines;
    lines.reserve((base64.size() + lineLength - 1) / lineLength);
    for (qsizetype i = 0; i < base64.size(); i += lineLength)
        lines.append(base64.mid(i, lineLength) + '\n');
    return lines;
}

namespace {

constexpr qsizetype bytesPerLine = lineLength / 4 * 3;

// The size of `size` bytes as base64 lines of 76 characters, each with its line feed.
qsizetype encodedLinesSize(qsizetype size)
{
    return (size + 2) / 3 * 4 + (size + bytesPerLine - 1) / bytesPerLine;
}

// Encodes `size` bytes at `in` as base64 lines of 57 bytes each into `out`; returns the end.
// Only the last line of the whole block may be shorter, so a block cut into pieces that are a
// multiple of 57 bytes encodes the same, piece by piece.
char* encodeLines(const unsigned char* in, qsizetype size, char* out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (qsizetype line = 0; line < size; line += bytesPerLine) {
        const qsizetype end = qMin(size, line + bytesPerLine);
        qsizetype i = line;
        for (; i + 3 <= end; i += 3) {
            const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
            *out++ = alphabet[(v >> 18) & 63];
            *out++ = alphabet[(v >> 12) & 63];
            *out++ = alphabet[(v >> 6) & 63];
            *out++ = alphabet[v & 63];
        }
        if (i < end) { // one or two bytes left: only at the very end
            const unsigned v = (unsigned(in[i]) << 16) | (i + 1 < end ? unsigned(in[i + 1]) << 8 : 0u);
            *out++ = alphabet[(v >> 18) & 63];
            *out++ = alphabet[(v >> 12) & 63];
            *out++ = i + 1 < end ? alphabet[(v >> 6) & 63] : '=';
            *out++ = '=';
        }
        *out++ = '\n';
    }
    return out;
}

} // namespace

QByteArray dataBlock(const QByteArray& bytes, const QByteArray& trailer)
{
    // Encoded straight into the one result buffer: an upload can be hundreds of megabytes, and
    // a second buffer of that size costs as much again.
    QByteArray block(encodedLinesSize(bytes.size()) + trailer.size(), Qt::Uninitialized);
    char* out = encodeLines(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), block.data());
    std::copy(trailer.begin(), trailer.end(), out);
    return block;
}

std::optional<QByteArray> dataBlock(QIODevice& device, qint64 size, const QByteArray& trailer)
{
    if (size < 0)
        return std::nullopt;
    QByteArray block(encodedLinesSize(size) + trailer.size(), Qt::Uninitialized);
    char* out = block.data();
    // Pieces of 1,024 lines: the file's bytes are never held whole, only their encoding.
    QByteArray piece(bytesPerLine * 1024, Qt::Uninitialized);
    for (qint64 remaining = size; remaining > 0;) {
        const qint64 want = qMin<qint64>(remaining, piece.size());
        qint64 got = 0;
        while (got < want) {
            const qint64 n = device.read(piece.data() + got, want - got);
            if (n <= 0)
                return std::nullopt; // an error, or the file got shorter
            got += n;
        }
        out = encodeLines(reinterpret_cast<const unsigned char*>(piece.constData()), want, out);
        remaining -= want;
    }
    std::copy(trailer.begin(), trailer.end(), out);
    return block;
}

QByteArray withoutDataLines(const QByteArray& output)
{
    const auto isDataLine = [](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            return false;
        return std::all_of(line.begin(), line.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
                || c == '=';
        });
    };
    QByteArray kept;
    kept.reserve(output.size());
    for (qsizetype start = 0; start < output.size();) {
        const qsizetype feed = output.indexOf('\n', start);
        const qsizetype end = feed < 0 ? output.size() : feed + 1;
        const QByteArrayView line(output.constData() + start, (feed < 0 ? end : feed) - start);
        // The echo of a chunk that was cut off can have something else written straight after
        // it, an escape sequence first (zsh's mark for a line without an end, before its
        // prompt): only the part up to there is the echo.
        const qsizetype escape = line.indexOf('\x1b');
        if (escape > 0 && isDataLine(line.first(escape)))
            kept.append(output.constData() + start + escape, end - start - escape);
        else if (!isDataLine(line))
            kept.append(output.constData() + start, end - start);
        start = end;
    }
    return kept;
}

QByteArray listingLine(const QString& operation, const QString& path)
{
    return operationLine("ls", operation, {encoded(path)});
}

QByteArray downloadLine(const QString& operation, const QString& path)
{
    return operationLine("dl", operation, {encoded(path)});
}

QByteArray receiveLine(const QString& operation, const QString& path, qint64 byteCount)
{
    if (byteCount < 0)
        qFatal("RemoteShellScript: negative upload size");
    return operationLine("recv", operation, {encoded(path), QByteArray::number(byteCount)});
}

} // namespace RemoteShellScript
