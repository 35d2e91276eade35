#pragma once

#include "Models/RemoteFileEntry.h"

#include <QList>
#include <QString>

#include <optional>

// The decoded listing of one remote folder: its entries in display order and the entry count
// the remote side reported.
struct RemoteDirectoryListing {
    // The listed folder, exactly as the caller named it.
    QString path;
    QList<RemoteFileEntry> entries;
    // From the block's last valid "total=" directive; absent when it had none.
    std::optional<qint64> totalCount;

    friend bool operator==(const RemoteDirectoryListing&, const RemoteDirectoryListing&) = default;
};
