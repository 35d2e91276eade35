#pragma once

#include "Models/CommandDescription.h"

#include <QHash>
#include <QString>
#include <QStringList>

// One searchable entry of the "#" command search: a recipe or a command description with the
// terms that speak for it. Texts are lower-case and in canonical composition.
struct IndexedCommand {
    CommandDescription command;  // what a hit returns
    QString nameLower;           // the name lower-cased; for a recipe the whole command line
    QString descLower;           // the description lower-cased
    bool isRecipe = false;
    QStringList nameTokens;      // the name's words of 2 or more characters, placeholders left out
    QStringList intents;         // a recipe's phrasings, cleaned and re-joined with single spaces
    QStringList strippedIntents; // the same without stopwords, distinct, ascending, none empty
    // True for a command (never a recipe) that exists only on the other platform; its rank is
    // halved.
    bool isMacOnly = false;
    QHash<QString, double> termScores;  // how strongly each term speaks for this entry

    // Kept for ranking, so that sorting does not recount: the name's character count and its
    // canonical form.
    int nameLength = 0;
    QString nameCanonical;
};
