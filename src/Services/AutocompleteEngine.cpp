#include "Services/AutocompleteEngine.h"

#include "Services/CommandHistoryParser.h"
#include "Services/NGramTraining.h"

AutocompleteEngine::AutocompleteEngine(QObject* parent)
    : QObject(parent)
{
}

AutocompleteEngine::~AutocompleteEngine() = default;

AutocompleteEngine& AutocompleteEngine::shared()
{
    static AutocompleteEngine* engine = new AutocompleteEngine;
    return *engine;
}

void AutocompleteEngine::incrementalUpdate(const QString& command)
{
    if (!NGramTraining::isLearnable({CommandHistoryParser::tokenize(command), command, m_currentCWD, {}}))
        return;
    m_model.trainExecutedCommand(command, m_currentCWD);
    m_recentCommands.prepend(command);
    while (m_recentCommands.size() > maximumRecentCommands)
        m_recentCommands.removeLast();
}
