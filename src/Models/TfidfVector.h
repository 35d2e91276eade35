#pragma once

#include <QHash>
#include <QString>

// The TF-IDF weights of one document's terms.
struct TfidfVector {
    QString documentId;
    QHash<QString, double> termWeights;
    double magnitude = 0;  // Euclidean length of the weights

    TfidfVector() = default;
    // Computes the magnitude from the weights.
    TfidfVector(const QString& documentId, const QHash<QString, double>& termWeights);
};
