/*
 * Builds an empty starting model; the member initialisers supply everything except the time.
 */
#include "Models/TrainedModel.h"

TrainedModel TrainedModel::untrained(const QDateTime& now)
{
    TrainedModel model;
    model.lastTrained = now;
    return model;
}
