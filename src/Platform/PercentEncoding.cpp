/*
 * Converts between raw bytes and their "%XX" form. encode() accepts any bytes, while decode()
 * rebuilds the bytes first and checks them as UTF-8 only at the end, since one character may span
 * several escapes.
 */
#include "Platform/PercentEncoding.h"

#include "Platform/Utf8.h"

namespace PercentEncoding {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '~' || c == '/' || c == '-';
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray encode(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Unsigned, because a negative char would index before the start of the digits. Byte 0xC3
        // gives 12 and 3, so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(digits[c >> 4]);
            out.append(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<QString> decode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must exist: in "a%4", i is 1 and 3 >= 3 fails the whole text, while "a%41"
        // passes and yields 4 * 16 + 1 = 65, "A".
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int hi = hexValue(static_cast<unsigned char>(utf8[i + 1]));
        const int lo = hexValue(static_cast<unsigned char>(utf8[i + 2]));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return Utf8::decodeStrict(bytes);
}

QString decodeOrKeep(const QString& text)
{
    return decode(text).value_or(text);
}

} // namespace PercentEncoding
