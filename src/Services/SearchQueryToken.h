#pragma once

#include <QString>
#include <QStringList>

// One search term of a "#" request.
struct SearchQueryToken {
    QString text;            // lower-case
    double weight = 1.0;     // 1.0 as typed, as a known base form or a known piece; 0.8 repaired
    QStringList expansions;  // related terms, filled in by the search engine

    friend bool operator==(const SearchQueryToken&, const SearchQueryToken&) = default;
};
