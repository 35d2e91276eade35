#pragma once

#include "Models/CommandDescription.h"
#include "Models/TfidfVector.h"
#include "Services/TfidfVectorizer.h"

#include <QHash>
#include <QList>
#include <QString>

class CommandDescriptionService;

// Turns every shipped command description into a TF-IDF vector, once, at start-up. The "#"
// search ranks with its own index; the vectors are kept for the life of the process.
// Confined to the main thread.
class CommandEmbeddingEngine {
public:
    static CommandEmbeddingEngine& shared();

    // The service must outlive the engine.
    explicit CommandEmbeddingEngine(const CommandDescriptionService& descriptions);

    CommandEmbeddingEngine(const CommandEmbeddingEngine&) = delete;
    CommandEmbeddingEngine& operator=(const CommandEmbeddingEngine&) = delete;

    // Vectorises the descriptions (document = name, a space and the description); later calls
    // do nothing.
    void initialize();

    bool isInitialized() const { return m_isInitialized; }
    // One per command, in the order of the description list.
    const QList<TfidfVector>& commandVectors() const { return m_commandVectors; }
    // Lower-cased command name to its description.
    const QHash<QString, CommandDescription>& commandLookup() const { return m_commandLookup; }
    const TfidfVectorizer& vectorizer() const { return m_vectorizer; }

private:
    TfidfVectorizer m_vectorizer;
    const CommandDescriptionService& m_descriptionService;
    QList<TfidfVector> m_commandVectors;
    QHash<QString, CommandDescription> m_commandLookup;
    bool m_isInitialized = false;
};
