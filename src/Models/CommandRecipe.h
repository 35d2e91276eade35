#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace JsonDecoding {
class Decoder;
}

// One ready-made command line of "command_recipes.json" with the ways people ask for it.
// Parts of the command in angle brackets (<folder>) are placeholders for the user to fill in.
struct CommandRecipe {
    QString command;      // the line offered and placed on the command line
    QString title;        // a short description, shown as the hit's description
    QStringList intents;  // natural phrasings of the request ("how big is this folder")
    QStringList keywords; // further words or short phrases
    // The kind of harm the line does ("delete", "discard", "kill", "prune", "vacuum"), from the
    // optional key "destructive"; empty for a harmless line.
    QString destructive;

    static CommandRecipe fromJson(JsonDecoding::Decoder& decoder, const QJsonObject& object, const QString& where);
    QJsonObject toJson() const;

    friend bool operator==(const CommandRecipe&, const CommandRecipe&) = default;
};
