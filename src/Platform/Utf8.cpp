#include "Platform/Utf8.h"

#include <QStringDecoder>

namespace Utf8 {

std::optional<QString> decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isValid(const QByteArray& bytes)
{
    return decodeStrict(bytes).has_value();
}

} // namespace Utf8
