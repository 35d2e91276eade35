#pragma once

#include "Models/CommandDescription.h"

#include <QUuid>

// One hit of the "#" command search, best first in the engine's answer.
struct SearchResult {
    // Why an entry matched.
    enum class SearchMatchType {
        recipe,                     // a ready-made command line
        exactName,                  // the request is the command's name
        prefixName,                 // a term starts a word of the name (best term score 1.5 or more)
        expandedTermInName,         // a related term names the command (best term score 3.0 or more)
        expandedTermInDescription,  // matched through the description or a recipe phrasing
        fuzzyDescription,           // not produced by the current scoring
    };

    QUuid id;                    // new for every result
    CommandDescription command;  // for a recipe: name = its command line, description = its title
    double matchScore = 0;       // the rank score, above 0
    SearchMatchType matchType = SearchMatchType::fuzzyDescription;
};
