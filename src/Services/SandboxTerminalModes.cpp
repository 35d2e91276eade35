/*
 * Picks a terminal mode from the session's flags, builds the settings for it from a cooked
 * baseline, and recognises command lines that start a remote client. The functions keep no
 * terminal state of their own.
 */
#include "Services/SandboxTerminalModes.h"

#include <QRegularExpression>
#include <QStringList>

SandboxTerminalModes::Mode SandboxTerminalModes::mode() const
{
    if (isFullScreen || hasRemoteClient)
        return Mode::Raw;
    return isAtPrompt ? Mode::LineEditor : Mode::Cooked;
}

::termios SandboxTerminalModes::termios(Mode mode, const ::termios& cooked)
{
    ::termios settings = cooked;
    switch (mode) {
    case Mode::Cooked:
        break;
    case Mode::LineEditor:
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
        // With VMIN 1 and VTIME 0 a read waits for one byte and has no timeout.
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        break;
    case Mode::Raw:
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHOE | ECHOK | ECHO | ECHONL | ISIG | ICANON | IEXTEN);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        settings.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        settings.c_iflag |= IGNPAR;
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        break;
    }
    return settings;
}

bool SandboxTerminalModes::launchesRemoteClient(const QString& commandLine)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = commandLine.split(whiteSpace, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // The first word not skipped here decides: "A=1 env ssh host" gives true, "sudo ssh host"
        // false.
        if (word.contains(QLatin1Char('=')) || word == QLatin1String("env") || word == QLatin1String("command"))
            continue;
        // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole word.
        const QString name = word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
        return name == QLatin1String("ssh") || name == QLatin1String("mosh") || name == QLatin1String("autossh");
    }
    return false;
}
