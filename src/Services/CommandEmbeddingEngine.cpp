/*
 * Builds one text per shipped command and fits the vectorizer on the whole set at once, giving
 * vectors in list order and a map by lower-cased name. Both stay empty until initialize() has run.
 */
#include "Services/CommandEmbeddingEngine.h"

#include "Services/CommandDescriptionService.h"
#include "Services/SearchText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommandEmbeddingEngine, "Quillora.CommandEmbeddingEngine")

CommandEmbeddingEngine& CommandEmbeddingEngine::shared()
{
    // Calling the service's shared() here completes its static first, so it is destroyed after the
    // engine that refers to it.
    static CommandEmbeddingEngine engine(CommandDescriptionService::shared());
    return engine;
}

CommandEmbeddingEngine::CommandEmbeddingEngine(const CommandDescriptionService& descriptions)
    : m_descriptionService(descriptions)
{
}

void CommandEmbeddingEngine::initialize()
{
    if (m_isInitialized)
        return;
    const QList<CommandDescription>& commands = m_descriptionService.allCommands();
    QList<TfidfVectorizer::Document> documents;
    documents.reserve(commands.size());
    for (const CommandDescription& command : commands) {
        // Names equal after lower-casing: the later entry is kept, as in the description lookup.
        m_commandLookup.insert(SearchText::lowercased(command.name), command);
        documents.append({command.name, command.name + QLatin1Char(' ') + command.description});
    }
    m_commandVectors = m_vectorizer.fitTransform(documents);
    // Set even when the list is empty, so later calls do not try again.
    m_isInitialized = true;
    qCInfo(lcCommandEmbeddingEngine, "Initialized command embeddings for %ld commands", long(commands.size()));
}
