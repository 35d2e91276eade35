#pragma once

#include <QByteArray>

#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding).
namespace Base64 {

QByteArray encode(const QByteArray& bytes);

// Strict decoding: absent for any character outside the alphabet (whitespace included), a
// length that is not a multiple of four, or padding anywhere but at the end.
std::optional<QByteArray> decode(const QByteArray& text);

} // namespace Base64
