#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A running account of what the user sent to a shell, rebuilt from the raw input bytes: how
// many batches there were and when the last one came, how many keystrokes are pending on the
// current line, the line being typed and the line the latest batch submitted.
//
// It does not emulate a line editor. Plain typing, erasing (BS, DEL, Ctrl-U), Ctrl-C and
// submitting (CR, LF) are followed exactly; anything else (cursor keys, Tab completion, other
// control bytes and escape sequences) marks the draft unreliable instead of guessing, until
// the next submit or Ctrl-C starts a fresh line.
//
// After a batch that submitted a line, lastSubmissionSequence equals sequence.
struct TerminalInputLedger {
    // Non-empty batches recorded.
    qint64 sequence = 0;
    // Bytes typed on the current line since the last submit or interrupt.
    qint64 pendingByteCount = 0;
    std::optional<QDateTime> lastInputAt;
    // The value of `sequence` for the batch that held the last submit.
    qint64 lastSubmissionSequence = 0;
    // The line the latest batch submitted; absent when it submitted none or the line was not
    // known reliably.
    std::optional<QString> lastSubmittedLine;
    // UTF-8 bytes of the line being typed.
    QByteArray draft;
    // Whether `draft` still equals what the shell's line editor holds.
    bool draftIsReliable = true;

    // Accounts for one batch of input sent at `at`.
    void record(const QByteArray& bytes, const QDateTime& at);

    bool operator==(const TerminalInputLedger&) const = default;
};
