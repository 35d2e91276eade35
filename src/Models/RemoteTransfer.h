#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// One upload or download of the remote file browser, carried through the terminal by the
// remote shell integration. `id` is the id of the channel operation that carries it.
struct RemoteTransfer {
    enum class Direction { download, upload };

    // Why the transfer exists.
    enum class Purpose {
        save,         // a download the user keeps
        editLocally,  // a download into the local edit copies
        upload,       // a local file sent to a remote folder
        saveBack,     // an edited local copy written back over its remote file
    };

    struct Status {
        enum class Kind { failed, waiting, running, finished, cancelled };
        Kind kind = Kind::waiting;
        QString failureText;  // only for failed: the sentence shown to the user

        static Status failed(const QString& text) { return {Kind::failed, text}; }
        static Status waiting() { return {Kind::waiting, {}}; }
        static Status running() { return {Kind::running, {}}; }
        static Status finished() { return {Kind::finished, {}}; }
        static Status cancelled() { return {Kind::cancelled, {}}; }

        friend bool operator==(const Status& a, const Status& b)
        {
            return a.kind == b.kind && (a.kind != Kind::failed || a.failureText == b.failureText);
        }
    };

    QString id;
    Direction direction = Direction::download;
    Purpose purpose = Purpose::save;
    QString remotePath;
    QString localPath;
    // The size of the whole file once known.
    std::optional<std::int64_t> totalBytes;
    std::int64_t transferredBytes = 0;
    Status status;

    // Failed, finished or cancelled.
    bool isSettled() const
    {
        return status.kind != Status::Kind::waiting && status.kind != Status::Kind::running;
    }

    friend bool operator==(const RemoteTransfer&, const RemoteTransfer&) = default;
};

Q_DECLARE_METATYPE(RemoteTransfer)
