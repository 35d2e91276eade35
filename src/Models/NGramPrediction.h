#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The band of a prediction's probability, shown beside each suggestion.
enum class Confidence : int {
    Low = 0,
    Medium = 1,   // probability 0.4 or more
    High = 2,     // probability 0.7 or more
};

// Low below 0.4, Medium from 0.4, High from 0.7.
Confidence confidenceFor(double probability);
// Absent for a raw value other than 0, 1 or 2.
std::optional<Confidence> confidenceFromRawValue(int rawValue);

// One whole command line predicted for the line being typed.
struct NGramPrediction {
    // A new random identifier for every prediction made.
    QUuid id;
    // The whole predicted command line, to be placed on the command line unchanged.
    QString suggestion;
    // The score of the prediction, between 0 and 1.
    double probability = 0.0;
    Confidence confidence = Confidence::Low;
    // The typed tokens the prediction continues, as typed; for a command-name prediction the
    // one-element list holding the suggested name.
    QStringList context;
    // The word the prediction adds or completes, in its learned spelling: the last word of
    // `suggestion`.
    QString word;
};
