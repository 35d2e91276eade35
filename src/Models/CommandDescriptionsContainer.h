#pragma once

#include "Models/CommandDescription.h"

#include <QByteArray>
#include <QList>

#include <variant>

// The top level of "commands.json": {"commands": [ ... ]}.
struct CommandDescriptionsContainer {
    QList<CommandDescription> commands;

    // The container, or the sentence that says why the text is not one. One bad entry fails
    // the whole file.
    static std::variant<CommandDescriptionsContainer, QString> decode(const QByteArray& json);
    QByteArray encode() const;
};
