#pragma once

#include <QString>

// The outcome word of a remote operation ("ok", "denied", ...) as the remote integration sends
// it, with the short label the file browser shows for a failure.
class RemoteShellStatus {
public:
    enum class Kind {
        Ok,
        Ready,
        Missing,
        NotDirectory,
        Denied,
        IsDirectory,
        NotFile,
        Failed,
        Corrupt,
        Cancelled,
        Unsupported,
        Other, // any other word, held in word()
    };

    // The status for a wire word, compared exactly and case-sensitively; any other word
    // (the empty word included) becomes Other holding it.
    static RemoteShellStatus fromWord(const QString& word);
    // An Other status holding `word` unchanged.
    static RemoteShellStatus other(const QString& word);

    RemoteShellStatus(Kind kind = Kind::Ok); // NOLINT: a kind is a status.

    Kind kind() const { return m_kind; }
    // The wire word: the fixed word of the kind, or the held word of Other.
    QString word() const;
    // "Done", "Permission denied", ... or the held word of Other.
    QString failureDescription() const;

    bool operator==(const RemoteShellStatus& other) const = default;

private:
    Kind m_kind = Kind::Ok;
    QString m_word; // only for Other
};
