#include "Platform/Log.h"

namespace Log {

bool privateLoggingEnabled()
{
    static const bool enabled = qEnvironmentVariable("QUILLORA_LOG_PRIVATE") == QLatin1String("1");
    return enabled;
}

QString privateText(const QString& text)
{
    return privateLoggingEnabled() ? text : QStringLiteral("<private>");
}

QByteArray privateUtf8(const QString& text)
{
    return privateText(text).toUtf8();
}

} // namespace Log
