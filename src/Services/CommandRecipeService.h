#pragma once

#include "Models/CommandRecipe.h"
#include "Platform/Resources.h"

#include <QList>

// The ready-made command lines that ship with the application ("command_recipes.json"), read
// once when the service is created. A missing or malformed file is logged and leaves the list
// empty. Confined to the main thread.
class CommandRecipeService {
public:
    // The process-wide service; the first call reads the shipped file.
    static CommandRecipeService& shared();

    // Loads the recipes from `source`, the result of looking up "command_recipes.json" among
    // the resources.
    explicit CommandRecipeService(const Resources::Contents& source);

    CommandRecipeService(const CommandRecipeService&) = delete;
    CommandRecipeService& operator=(const CommandRecipeService&) = delete;

    // In file order; empty when loading failed.
    const QList<CommandRecipe>& recipes() const { return m_recipes; }

private:
    void load(const Resources::Contents& source);

    QList<CommandRecipe> m_recipes;
};
