#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// Logging for the whole application.
//
// Each logging type declares its own category, named "Quillora.<Type>", with Qt's macros:
//
//     Q_LOGGING_CATEGORY(lcSessionStore, "Quillora.SessionStore")
//     qCWarning(lcSessionStore, "Failed to persist sessions: %s", qUtf8Printable(error));
//
// Host names, paths and anything a remote peer sent are private: pass them through
// Log::privateText() so they print as "<private>" unless QUILLORA_LOG_PRIVATE=1 is set.
namespace Log {

// True when QUILLORA_LOG_PRIVATE=1 was set when the process started.
bool privateLoggingEnabled();

// The text itself when private logging is enabled, otherwise "<private>".
QString privateText(const QString& text);

// privateText() as UTF-8, for the printf-style logging macros.
QByteArray privateUtf8(const QString& text);

} // namespace Log
