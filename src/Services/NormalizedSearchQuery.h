#pragma once

#include "Services/SearchQueryToken.h"

#include <QList>
#include <QString>

// A "#" request turned into search terms.
struct NormalizedSearchQuery {
    QString cleanedText;     // every word after lower-casing and cleaning, stopwords included
    QString normalizedText;  // the token texts joined by single spaces
    QList<SearchQueryToken> tokens;
};
