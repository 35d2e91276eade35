#include "Services/Dictation/DictationCommandPhrases.h"

#include "Models/CommandDescriptionsContainer.h"
#include "Models/CommandRecipesContainer.h"
#include "Platform/AppPaths.h"
#include "Platform/Resources.h"
#include "Services/CommandHistoryParser.h"
#include "Services/Dictation/SpokenCommandCorpus.h"
#include "Services/DictationService.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

QString DictationCommandPhrases::defaultHistoryFile()
{
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("history/zsh_history"));
}

QStringList DictationCommandPhrases::read(const QString& historyFile)
{
    QList<CommandDescription> commands;
    const Resources::Contents descriptions = Resources::read(QStringLiteral("commands"), QStringLiteral("json"));
    if (descriptions.status == Resources::Status::Found) {
        const auto decoded = CommandDescriptionsContainer::decode(descriptions.bytes);
        if (const auto* container = std::get_if<CommandDescriptionsContainer>(&decoded))
            commands = container->commands;
    }
    QList<CommandRecipe> recipes;
    const Resources::Contents recipeFile = Resources::read(QStringLiteral("command_recipes"), QStringLiteral("json"));
    if (recipeFile.status == Resources::Status::Found) {
        const auto decoded = CommandRecipesContainer::decode(recipeFile.bytes);
        if (const auto* container = std::get_if<CommandRecipesContainer>(&decoded))
            recipes = container->recipes;
    }
    QStringList history;
    if (!historyFile.isEmpty()) {
        for (const CommandEntry& entry : CommandHistoryParser().parseFile(historyFile))
            history.append(entry.rawCommand);
    }
    return SpokenCommandCorpus::phrases(commands, recipes, history);
}

void DictationCommandPhrases::loadInto(DictationService& dictation, const QString& historyFile)
{
    const QPointer<DictationService> target(&dictation);
    QThreadPool::globalInstance()->start([target, historyFile] {
        const QStringList phrases = read(historyFile);
        // Back on the main thread, where the service lives and where it may have gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, phrases] {
                if (target)
                    target->setCommandPhrases(phrases);
            },
            Qt::QueuedConnection);
    });
}
