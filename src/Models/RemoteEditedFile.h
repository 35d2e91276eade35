#pragma once

#include <QString>

// A local copy of a remote file that changed after it was downloaded for editing. Its identity
// is the remote path: two entries for the same remote file are the same row.
struct RemoteEditedFile {
    QString remotePath;
    QString localPath;

    const QString& id() const { return remotePath; }

    friend bool operator==(const RemoteEditedFile&, const RemoteEditedFile&) = default;
};
