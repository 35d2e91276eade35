#pragma once

#include "Models/CommandOption.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace JsonDecoding {
class Decoder;
}

// One command's entry in the shipped command descriptions ("commands.json"): the command as
// the user types it (one word such as ls, or several words separated by single blanks such as
// git commit), a one-line description and its optional documentation.
//
// Presence of the optional parts matters to the documentation panel: an empty options or
// examples list is present, and differs from an absent one. The optional key "destructive"
// marks a command that deletes, discards, kills, prunes or vacuums.
struct CommandDescription {
    QString name;
    QString description;
    std::optional<QString> usage;
    std::optional<QList<CommandOption>> options;
    std::optional<QStringList> examples;
    // The kind of harm the command does to data or processes, as the knowledge files name it
    // ("delete", "discard", "kill", "prune", "vacuum"); empty for a harmless command. A "#"
    // request offers such a command only when it asks for that kind of action.
    QString destructive;

    const QString& id() const { return name; }
    bool isDestructive() const { return !destructive.isEmpty(); }

    // Decodes one command object; `where` names it in the failure message.
    static CommandDescription fromJson(JsonDecoding::Decoder& decoder, const QJsonObject& object, const QString& where);
    // The optional keys are left out when absent.
    QJsonObject toJson() const;

    friend bool operator==(const CommandDescription&, const CommandDescription&) = default;
};
