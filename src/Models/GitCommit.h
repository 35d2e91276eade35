#pragma once

#include <QString>

// One commit of a repository's history as `git log` printed it.
struct GitCommit {
    QString fullHash;
    QString shortHash;  // the first 7 characters of fullHash (all of it when shorter)
    QString author;
    QString email;      // kept, shown nowhere
    QString date;       // git's relative form ("2 hours ago"), never parsed
    QString message;    // the subject line, "|" characters included

    QString id() const { return fullHash; }

    friend bool operator==(const GitCommit&, const GitCommit&) = default;
};
