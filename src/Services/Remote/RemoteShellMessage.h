#pragma once

#include "Services/Remote/RemoteShellIdentity.h"
#include "Services/Remote/RemoteShellStatus.h"

#include <QString>

#include <optional>
#include <variant>

// The thirteen messages of an installed remote integration. "operation" is the id that the
// application typed in the operation line (eight hexadecimal digits), or "auto" for a listing
// that the integration sends on its own; chunks are pieces of base64 text.
struct RemoteShellMessage {
    // The payload was evaluated in a shell level; bootToken is the boot value of that payload.
    struct Ready {
        QString bootToken;
        RemoteShellIdentity identity;
        QString workingDirectory;
        int promptRows = 1; // at least 1
        bool operator==(const Ready&) const = default;
    };
    // The shell printed its prompt and waits for input.
    struct Prompt {
        int status = 0;
        bool operator==(const Prompt&) const = default;
    };
    struct WorkingDirectory {
        QString path;
        bool operator==(const WorkingDirectory&) const = default;
    };
    // The shell is about to run this command line.
    struct CommandStarted {
        QString command;
        bool operator==(const CommandStarted&) const = default;
    };
    struct ListingBegin {
        QString operation;
        QString path;
        RemoteShellStatus status;
        bool operator==(const ListingBegin&) const = default;
    };
    struct ListingData {
        QString operation;
        QString chunk;
        bool operator==(const ListingData&) const = default;
    };
    struct ListingEnd {
        QString operation;
        bool operator==(const ListingEnd&) const = default;
    };
    struct DownloadBegin {
        QString operation;
        QString path;
        RemoteShellStatus status;
        std::optional<qint64> byteCount;
        bool operator==(const DownloadBegin&) const = default;
    };
    struct DownloadData {
        QString operation;
        QString chunk;
        bool operator==(const DownloadData&) const = default;
    };
    struct DownloadEnd {
        QString operation;
        bool operator==(const DownloadEnd&) const = default;
    };
    // The receiver of an upload waits for data ("ready") or refuses it.
    struct ReceiveReady {
        QString operation;
        QString path;
        RemoteShellStatus status;
        bool operator==(const ReceiveReady&) const = default;
    };
    struct UploadResult {
        QString operation;
        QString path;
        RemoteShellStatus status;
        bool operator==(const UploadResult&) const = default;
    };
    struct OperationDone {
        QString operation;
        bool operator==(const OperationDone&) const = default;
    };

    using Value = std::variant<Ready, Prompt, WorkingDirectory, CommandStarted, ListingBegin, ListingData, ListingEnd,
                               DownloadBegin, DownloadData, DownloadEnd, ReceiveReady, UploadResult, OperationDone>;
    Value value;

    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const RemoteShellMessage&) const = default;
};
