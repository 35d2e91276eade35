#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <unordered_map>

// The trained data of the command prediction model as one value, so that a whole model can
// be built off the model's queue, saved, loaded and swapped in at once.
//
// Every token is stored lower-cased. The probability tables map a key to the tokens seen in
// that role, each with its probability; an inner table whose weights summed to a positive
// total sums to 1 after every training pass.
struct TrainedModel {
    // Most distributions hold one or two tokens. A QHash always walks at least 128 slots, which
    // made every training pass (it visits every probability four times) cost milliseconds;
    // std::unordered_map walks only its entries.
    using Distribution = std::unordered_map<QString, double>;
    using ProbabilityTable = QHash<QString, Distribution>;
    using CountTable = QHash<QString, qint64>;

    static constexpr qint64 currentVersion = 2;

    // Format version; 2 for every model this application builds.
    qint64 version = currentVersion;
    // The end of the last training pass.
    QDateTime lastTrained;
    // Context key (tokens joined by single blanks: the whole line prefix before a token, and
    // for later tokens also the two tokens before it) to the tokens that followed it.
    ProbabilityTable trigramProbabilities;
    // "<directory>|*" to the command names used in that directory, and
    // "<directory>|<command>" to every later token of the lines that began with that command.
    ProbabilityTable cwdContextIndex;
    // Every token ever learned with its weighted count.
    CountTable unigramFrequencies;
    // Every command name (first token of a line) with its weighted count.
    CountTable commandFrequencies;
    // The spelling a token was last learned with, for the tokens whose spelling is not all
    // lower-case, so that a prediction shows "Makefile" and not "makefile". Its keys are
    // always keys of unigramFrequencies.
    QHash<QString, QString> tokenSpellings;

    // Version 2, the given time, empty tables.
    static TrainedModel untrained(const QDateTime& now);

    // How a stored (lower-cased) token is shown.
    QString spelling(const QString& token) const { return tokenSpellings.value(token, token); }

    friend bool operator==(const TrainedModel&, const TrainedModel&) = default;
};
