#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Finds complete OSC sequences (ESC ] body BEL, or ESC ] body ESC \) in a program's output,
// however the output was split into batches, without taking anything out of the stream.
//
// The rules follow the terminal emulator's own parser, so that a body reported here is one the
// emulator also saw as an OSC sequence:
// - an ESC inside a body that is not followed by "\" ends the body unfinished (it is dropped);
//   when that byte is "]" a new sequence begins at once;
// - CAN (0x18) and SUB (0x1A) abort a body;
// - a body longer than maximumBodySize bytes is dropped, and scanning resumes after its
//   terminator.
//
// State carries over from one batch to the next, so an introducer, a body or a terminator may
// be split anywhere. One scanner per output stream; main thread only.
class OSCSequenceScanner {
public:
    static constexpr qsizetype maximumBodySize = 8192;

    // Receives each completed body, decoded as UTF-8 (invalid bytes replaced by U+FFFD), and
    // the index in the batch just past the sequence's terminator.
    using SequenceHandler = std::function<void(const QString& body, qsizetype endIndex)>;

    // Scans one batch. The handler runs synchronously, in the order the sequences end, before
    // the scan goes on with the next byte.
    void scan(const char* data, qsizetype size, const SequenceHandler& onSequence);
    void scan(const QByteArray& batch, const SequenceHandler& onSequence)
    {
        scan(batch.constData(), batch.size(), onSequence);
    }

    bool isCollecting() const { return m_isCollecting; }
    bool isDiscarded() const { return m_isDiscarded; }
    bool pendingEscape() const { return m_pendingEscape; }
    bool lastByteWasEscape() const { return m_lastByteWasEscape; }
    const QByteArray& body() const { return m_body; }

private:
    void reset();
    void startCollecting();

    // An ESC ] has been seen and the body is being collected.
    bool m_isCollecting = false;
    // The body grew past the limit; only its terminator is awaited.
    bool m_isDiscarded = false;
    // Outside a sequence, the previous batch ended with ESC.
    bool m_pendingEscape = false;
    // Inside a sequence, the previous batch ended with ESC.
    bool m_lastByteWasEscape = false;
    // The body so far, without ESC ] and terminator; never more than maximumBodySize bytes.
    QByteArray m_body;
};
