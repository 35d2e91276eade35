#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One command line as training material for the prediction model: a line of the shell
// history file, or a command the moment a session's shell ran it.
struct CommandEntry {
    // The command split by CommandHistoryParser::tokenize().
    QStringList tokens;
    // The command text. For a history line it is trimmed of white space at both ends; for an
    // executed command it is the text exactly as the shell reported it.
    QString rawCommand;
    // The working directory the command ran in; empty for commands read from the history file.
    QString directory;
    // When the command ran: the start time of an extended history record, otherwise the moment
    // the line was read.
    QDateTime timestamp;

    // The keys "tokens", "rawCommand", "directory" and "timestamp" (seconds since
    // 2001-01-01T00:00:00Z, the reference date of the application's compact files).
    QJsonObject toJson() const;
    // Absent unless all four keys are present with the right types.
    static std::optional<CommandEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const CommandEntry&, const CommandEntry&) = default;
};
