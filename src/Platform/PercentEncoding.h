#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Percent-encoding as the shell integrations use it: every byte outside the unreserved set
// [A-Za-z0-9._~/-] is written as "%" and two upper-case hexadecimal digits.
namespace PercentEncoding {

// Encodes every byte of `bytes` that is not in [A-Za-z0-9._~/-].
QByteArray encode(const QByteArray& bytes);

// Strict decoding: absent unless every "%" is followed by two hexadecimal digits and the
// decoded bytes are valid UTF-8.
std::optional<QString> decode(const QString& text);

// decode(), falling back to the input unchanged when it is not strictly valid.
QString decodeOrKeep(const QString& text);

} // namespace PercentEncoding
