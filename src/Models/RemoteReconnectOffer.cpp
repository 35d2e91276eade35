/*
 * Builds an offer around a random UUID, so two offers made from equal arguments compare unequal.
 */
#include "Models/RemoteReconnectOffer.h"

RemoteReconnectOffer RemoteReconnectOffer::make(const QString& displayName, const QString& launchCommand,
                                                const Reason& reason)
{
    return {QUuid::createUuid(), displayName, launchCommand, reason};
}
