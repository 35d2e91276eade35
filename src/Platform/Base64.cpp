/*
 * Wraps Qt's Base64 codec and checks length, alphabet and padding before decoding.
 */
#include "Platform/Base64.h"

namespace Base64 {

QByteArray encode(const QByteArray& bytes)
{
    return bytes.toBase64();
}

std::optional<QByteArray> decode(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '+' || c == '/';
        // After the first "=" only more "=" may follow: "QQ==" passes, "Q=Q=" does not.
        if (!inAlphabet || padding > 0)
            return std::nullopt;
    }
    if (padding > 2)
        return std::nullopt;
    // Empty text passes the checks above and gives an empty array, not an absent result.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace Base64
