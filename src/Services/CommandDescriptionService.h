#pragma once

#include "Models/CommandDescription.h"
#include "Platform/Resources.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The command descriptions that ship with the application ("commands.json"), and the lookup
// of the description that a typed command line is about.
//
// The file is read once, when the service is created. A missing or malformed file is logged
// and leaves the service empty: every lookup then finds nothing. Confined to the main thread.
class CommandDescriptionService {
public:
    // The process-wide service; the first call reads the shipped file.
    static CommandDescriptionService& shared();

    // Loads the descriptions from `source`, the result of looking up "commands.json" among
    // the resources.
    explicit CommandDescriptionService(const Resources::Contents& source);

    CommandDescriptionService(const CommandDescriptionService&) = delete;
    CommandDescriptionService& operator=(const CommandDescriptionService&) = delete;

    // The entry that `commandLine` (as typed, untrimmed) is about: the longest of its first
    // one to four significant words that names an entry, compared without regard to case.
    // "sudo git commit -m fix" finds "git commit", or else "git".
    std::optional<CommandDescription> descriptionForCommandLine(const QString& commandLine) const;

    // Every entry of the file, in file order, duplicates included.
    const QList<CommandDescription>& allCommands() const { return m_allCommands; }

    // The tokens of `line` without leading wrappers (sudo, env, ...) and environment
    // assignments (NAME=value); a single remaining token is kept. The options of a wrapper
    // are not skipped: "sudo -u root ls" starts with "-u".
    static QStringList significantTokens(const QString& line);

    // True for a token of the form NAME=value, where NAME starts with "_" or a letter and holds
    // only "_", letters and numbers; the value may be empty.
    static bool isEnvironmentAssignment(const QString& token);

    // The command words that only run another command: sudo, env, command, nohup, time, nice.
    static const QSet<QString>& commandWrappers();

private:
    void loadCommands(const Resources::Contents& source);

    // Key: the entry's name lower-cased; a later entry of the same key replaces an earlier one.
    QHash<QString, CommandDescription> m_commandLookup;
    QList<CommandDescription> m_allCommands;
};
