#include "Services/AutocompleteEngine.h"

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
    m_model.trainExecutedCommand(command, m_currentCWD);
}
