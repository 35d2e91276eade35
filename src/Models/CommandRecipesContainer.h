#pragma once

#include "Models/CommandRecipe.h"

#include <QByteArray>
#include <QList>

#include <variant>

// The top level of "command_recipes.json": {"version": 1, "recipes": [ ... ]}. The version is
// read but not otherwise used.
struct CommandRecipesContainer {
    qint64 version = 0;
    QList<CommandRecipe> recipes;

    // The container, or the sentence that says why the text is not one. One bad recipe fails
    // the whole file.
    static std::variant<CommandRecipesContainer, QString> decode(const QByteArray& json);
    QByteArray encode() const;
};
