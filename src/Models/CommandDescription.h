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
// examples list is present, and differs from an absent one.
struct CommandDescription {
    QString name;
    QString description;
    std::optional<QString> usage;
    std::optional<QList<CommandOption>> options;
    std::optional<QStringList> examples;

    const QString& id() const { return name; }

    // Decodes one command object; `where` names it in the failure message.
    static CommandDescription fromJson(JsonDecoding::Decoder& decoder, const QJsonObject& object, const QString& where);
    // The optional keys are left out when absent.
    QJsonObject toJson() const;

    friend bool operator==(const CommandDescription&, const CommandDescription&) = default;
};
