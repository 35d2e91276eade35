#include "Services/CommandRecipeService.h"

#include "Models/CommandRecipesContainer.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommandRecipeService, "Quillora.CommandRecipeService")

CommandRecipeService& CommandRecipeService::shared()
{
    static CommandRecipeService service(Resources::read(QStringLiteral("command_recipes"), QStringLiteral("json")));
    return service;
}

CommandRecipeService::CommandRecipeService(const Resources::Contents& source)
{
    load(source);
}

void CommandRecipeService::load(const Resources::Contents& source)
{
    if (source.status == Resources::Status::Missing) {
        qCCritical(lcCommandRecipeService, "Could not find command_recipes.json in bundle");
        return;
    }
    if (source.status == Resources::Status::Unreadable) {
        qCCritical(lcCommandRecipeService, "Failed to load command_recipes.json: %s", qUtf8Printable(source.error));
        return;
    }
    auto decoded = CommandRecipesContainer::decode(source.bytes);
    if (const QString* error = std::get_if<QString>(&decoded)) {
        qCCritical(lcCommandRecipeService, "Failed to load command_recipes.json: %s", qUtf8Printable(*error));
        return;
    }
    m_recipes = std::get<CommandRecipesContainer>(std::move(decoded)).recipes;
    qCInfo(lcCommandRecipeService, "Loaded %ld command recipes", long(m_recipes.size()));
}
