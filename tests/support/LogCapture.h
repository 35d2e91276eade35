#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

// Records every log message written while it exists, as "<category>: <message>", so tests
// can check the log lines a failure must leave. Debug messages are enabled meanwhile.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    // True when some line contains `text`.
    bool contains(const QString& text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
