#pragma once

#include "Models/TerminalSessionRecord.h"

#include <QList>
#include <QUuid>

#include <optional>

// The whole content of the session list file: every session's record in sidebar order and the
// selected session. A plain value, built on the main thread and written on the persistence queue.
struct SessionPersistenceSnapshot {
    std::optional<QUuid> selectedSessionID;
    QList<TerminalSessionRecord> sessions;

    friend bool operator==(const SessionPersistenceSnapshot&, const SessionPersistenceSnapshot&) = default;
};
