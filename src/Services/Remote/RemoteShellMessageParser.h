#pragma once

#include "Services/Remote/RemoteShellSignal.h"

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the OSC 1337 payloads that the remote integration prints into the terminal stream.
//
// A loader reply is "QuilloraRL=" token ";st=ready;sh=" shell, or "QuilloraRL=" token
// ";st=unsupported". An integration message is "QuilloraR=" key ";" kind, then named fields
// (name "=" value) behind further ";", in any order; the later of two equal names wins and a
// field without "=" is ignored. Free texts travel percent-encoded, content as base64.
//
// Nothing here fails loudly: text that does not follow the grammar yields no signal, and a
// malformed field value reads as empty text, the status Other, 0, 1 or absent, as documented
// per kind in the source.
namespace RemoteShellMessageParser {

inline constexpr QLatin1String loaderMarker{"QuilloraRL="};
inline constexpr QLatin1String messageMarker{"QuilloraR="};

// The signal carried by one OSC body (the caller passes bodies beginning with "1337;"). The
// markers may stand anywhere in the body; the loader marker is looked for first.
std::optional<RemoteShellSignal> parse(const QString& body);

// The text after the loader marker.
std::optional<RemoteShellSignal> parseLoader(const QString& text);

// The text after the message marker.
std::optional<RemoteShellSignal> parseMessage(const QString& text);

// The text cut before its first BEL or, when it holds none, before its first ESC.
QString trimmingTerminator(const QString& text);

// Named fields split at their first "=", the later value of a name winning.
QHash<QString, QString> fields(const QStringList& namedFields);

} // namespace RemoteShellMessageParser
