/*
 * Stores a document's term weights with their length: weights 3 and 4 give 5, none give 0.
 */
#include "Models/TfidfVector.h"

#include <cmath>

TfidfVector::TfidfVector(const QString& id, const QHash<QString, double>& weights)
    : documentId(id)
    , termWeights(weights)
{
    double sum = 0;
    for (const double weight : weights)
        sum += weight * weight;
    // Computed just once, so changing termWeights afterwards leaves it stale.
    magnitude = std::sqrt(sum);
}
