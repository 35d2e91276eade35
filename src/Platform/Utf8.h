#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Strict UTF-8 handling for bytes that come from outside (shells, files, remote peers).
namespace Utf8 {

// The decoded text, or absent when `bytes` is not valid UTF-8.
std::optional<QString> decodeStrict(const QByteArray& bytes);

// True when `bytes` is valid UTF-8.
bool isValid(const QByteArray& bytes);

} // namespace Utf8
