#pragma once

#include "Models/CommandDescription.h"

#include <QUuid>

// One row of the "#" suggestion panel, made from a search result.
struct SemanticCommand {
    enum class SemanticMatchType {
        exact,
        prefix,
        semantic,
        recipe,
    };

    QUuid id;                    // new for every row
    CommandDescription command;  // for a recipe: name = its command line, description = its title
    double similarityScore = 0;  // the search score of the row
    SemanticMatchType matchType = SemanticMatchType::semantic;
};
