/*
 * Maps probabilities and raw integers to confidence bands, testing the higher threshold first: 0.7
 * is High, 0.69 is Medium, and NaN passes neither test and becomes Low.
 */
#include "Models/NGramPrediction.h"

Confidence confidenceFor(double probability)
{
    if (probability >= 0.7)
        return Confidence::High;
    if (probability >= 0.4)
        return Confidence::Medium;
    return Confidence::Low;
}

std::optional<Confidence> confidenceFromRawValue(int rawValue)
{
    switch (rawValue) {
    case 0: return Confidence::Low;
    case 1: return Confidence::Medium;
    case 2: return Confidence::High;
    default: return std::nullopt;
    }
}
