/*
 * Routes Qt's log messages into the live capture's list: the constructor swaps in a static
 * handler, which finds the object through one file-wide pointer, and the destructor puts the
 * previous handler back. That pointer holds a single capture, so captures must not overlap.
 */
#include "support/LogCapture.h"

#include <QLoggingCategory>

namespace {
LogCapture* active = nullptr;
}

LogCapture::LogCapture()
{
    active = this;
    QLoggingCategory::setFilterRules(QStringLiteral("Quillora.*=true"));
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // The handler goes before the pointer is cleared, so later messages reach the previous
    // handler.
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
    active = nullptr;
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (active)
        active->m_lines << QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + message;
}
