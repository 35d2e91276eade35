#pragma once

#include "Platform/Terminal/TerminalEmulator.h"
#include "Platform/Terminal/TerminalEmulatorListener.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Shared helpers of the screen-model tests.

// The screen rows of the active buffer, trailing blanks removed.
inline QStringList screenRows(const TerminalEmulator& emulator)
{
    QStringList rows;
    for (int row = 0; row < emulator.rows(); ++row)
        rows << emulator.screenLine(row).text(TerminalLine::Trailing::Trim);
    return rows;
}

// The history lines of the primary buffer, oldest first, trailing blanks removed.
inline QStringList historyRows(const TerminalEmulator& emulator)
{
    QStringList rows;
    const TerminalBuffer& buffer = emulator.primaryBuffer();
    for (int line = 0; line < buffer.historySize(); ++line)
        rows << buffer.bufferLine(line).text(TerminalLine::Trailing::Trim);
    return rows;
}

inline void feed(TerminalEmulator& emulator, const char* text)
{
    emulator.feed(QByteArray(text));
}

// A listener that records what the emulator reports.
class RecordingListener : public TerminalEmulatorListener {
public:
    void terminalTitleChanged(const QString& title) override { titles << title; }
    void terminalBell() override { ++bells; }
    void terminalReply(const QByteArray& bytes) override { replies += bytes; }
    void terminalCurrentDirectoryReported(const QString& location) override { directories << location; }
    void terminalOscSequence(const QByteArray& body) override { oscBodies << body; }
    void terminalAlternateScreenChanged(bool active) override { alternateScreens << active; }

    QStringList titles;
    int bells = 0;
    QByteArray replies;
    QStringList directories;
    QList<QByteArray> oscBodies;
    QList<bool> alternateScreens;
};
