#include "support/PtyDriver.h"

#include "Platform/Clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

PtyDriver::PtyDriver(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_process(clock)
{
    connect(&m_process, &PseudoTerminal::dataReceived, this, [this](const QByteArray& bytes) { m_output += bytes; });
}

PtyDriver::PtyDriver(QObject* parent)
    : PtyDriver(Clock::system(), parent)
{
}

PtyDriver::~PtyDriver() = default;

QStringList PtyDriver::defaultEnvironment()
{
    return {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
            QStringLiteral("HOME=") + QDir::homePath(),
            QStringLiteral("TERM=xterm-256color"),
            QStringLiteral("LANG=C.UTF-8")};
}

testing::AssertionResult PtyDriver::start(const PseudoTerminal::LaunchOptions& options)
{
    m_output.clear();
    m_consumed = 0;
    QString error;
    if (!m_process.start(options, &error))
        return testing::AssertionFailure() << "could not start " << options.executable.toStdString() << ": " << error.toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult PtyDriver::start(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    PseudoTerminal::LaunchOptions options;
    options.executable = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (options.executable.isEmpty())
        return testing::AssertionFailure() << "no program " << program.toStdString() << " in PATH";
    options.arguments = arguments;
    options.environment = environment;
    return start(options);
}

void PtyDriver::send(const QByteArray& bytes)
{
    m_process.write(bytes);
}

template <typename Condition>
bool PtyDriver::spinUntil(Condition done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Wake on output, on the exit or at the deadline, whichever comes first.
        QEventLoop loop;
        connect(&m_process, &PseudoTerminal::dataReceived, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(&m_process, &PseudoTerminal::exited, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString PtyDriver::describeOutput() const
{
    constexpr qsizetype tail = 2000;
    QByteArray rest = unconsumedOutput();
    QByteArray shown = rest.size() > tail ? "..." + rest.right(tail) : rest;
    QString text;
    for (char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            text += QStringLiteral("\\n\n");
        else if (c == '\r')
            text += QStringLiteral("\\r");
        else if (byte < 0x20 || byte == 0x7f)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c); // UTF-8 bytes shown as Latin-1 keep the output readable enough
    }
    return QStringLiteral("%1 bytes in total, unconsumed output (%2 bytes):\n%3")
        .arg(m_output.size())
        .arg(rest.size())
        .arg(text);
}

testing::AssertionResult PtyDriver::waitForOutput(const QByteArray& text, int timeoutMs)
{
    qsizetype found = -1;
    const bool matched = spinUntil([&] {
        found = m_output.indexOf(text, m_consumed);
        return found >= 0;
    }, timeoutMs);
    if (!matched)
        return testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for \"" << text.toStdString()
                                           << "\"; " << describeOutput().toStdString();
    m_consumed = found + text.size();
    return testing::AssertionSuccess();
}

testing::AssertionResult PtyDriver::waitForOutput(const QRegularExpression& pattern, int timeoutMs)
{
    QRegularExpressionMatch match;
    const bool matched = spinUntil([&] {
        // Decoded again on each try: a batch may end inside a UTF-8 sequence.
        const QString text = QString::fromUtf8(m_output.mid(m_consumed));
        match = pattern.match(text);
        return match.hasMatch();
    }, timeoutMs);
    if (!matched)
        return testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for /" << pattern.pattern().toStdString()
                                           << "/; " << describeOutput().toStdString();
    m_lastMatch = match;
    m_consumed += QStringView(QString::fromUtf8(m_output.mid(m_consumed))).left(match.capturedEnd()).toUtf8().size();
    return testing::AssertionSuccess();
}

testing::AssertionResult PtyDriver::waitForOutputSize(qsizetype count, int timeoutMs)
{
    if (!spinUntil([&] { return m_output.size() >= count; }, timeoutMs))
        return testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for " << count << " bytes; "
                                           << describeOutput().toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult PtyDriver::waitForExit(int timeoutMs)
{
    if (!spinUntil([&] { return m_process.exitStatus().has_value(); }, timeoutMs))
        return testing::AssertionFailure() << "the program still runs after " << timeoutMs << " ms; " << describeOutput().toStdString();
    return testing::AssertionSuccess();
}

void PtyDriver::clearOutput()
{
    m_output.remove(0, m_consumed);
    m_consumed = 0;
}
