#include "Services/OSCSequenceScanner.h"

#include <cstring>

namespace {

constexpr char BEL = 0x07;
constexpr char ESC = 0x1B;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1A;

} // namespace

void OSCSequenceScanner::reset()
{
    m_isCollecting = false;
    m_isDiscarded = false;
    m_lastByteWasEscape = false;
    m_body.truncate(0);
}

void OSCSequenceScanner::startCollecting()
{
    reset();
    m_isCollecting = true;
}

void OSCSequenceScanner::scan(const char* data, qsizetype size, const SequenceHandler& onSequence)
{
    qsizetype i = 0;

    // Ends the current sequence whose terminator finishes just before `end`.
    const auto finish = [&](qsizetype end) {
        if (m_isDiscarded) {
            reset();
            return;
        }
        const QString body = QString::fromUtf8(m_body);
        reset();
        if (onSequence)
            onSequence(body, end);
    };

    if (size > 0 && m_pendingEscape) {
        m_pendingEscape = false;
        if (data[0] == ']') {
            startCollecting();
            i = 1;
        }
    }

    while (i < size) {
        if (!m_isCollecting) {
            // The introducer is found by its "]", which output seldom holds, rather than by its
            // ESC, which starts every colour and cursor movement.
            qsizetype from = i;
            for (;;) {
                const void* found = std::memchr(data + from, ']', static_cast<size_t>(size - from));
                if (!found) {
                    m_pendingEscape = data[size - 1] == ESC;
                    return;
                }
                const qsizetype bracket = static_cast<const char*>(found) - data;
                if (bracket - 1 >= i && data[bracket - 1] == ESC) {
                    startCollecting();
                    i = bracket + 1;
                    break;
                }
                from = bracket + 1;
            }
            continue;
        }

        if (m_lastByteWasEscape) {
            // The batch before ended inside the body with ESC.
            m_lastByteWasEscape = false;
            if (data[i] == '\\') {
                finish(i + 1);
                ++i;
            } else if (data[i] == ']') {
                startCollecting();
                ++i;
            } else {
                reset();
            }
            continue;
        }

        // Collect the run of ordinary body bytes in one step.
        qsizetype end = i;
        while (end < size && data[end] != BEL && data[end] != ESC && data[end] != CAN && data[end] != SUB)
            ++end;
        if (end > i && !m_isDiscarded) {
            if (m_body.size() + (end - i) > maximumBodySize) {
                m_isDiscarded = true;
                m_body.truncate(0);
            } else {
                m_body.append(data + i, end - i);
            }
        }
        i = end;
        if (i == size)
            return;

        const char c = data[i];
        if (c == BEL) {
            finish(i + 1);
            ++i;
        } else if (c == ESC) {
            if (i + 1 == size) {
                m_lastByteWasEscape = true;
                return;
            }
            if (data[i + 1] == '\\') {
                finish(i + 2);
                i += 2;
            } else if (data[i + 1] == ']') {
                startCollecting();
                i += 2;
            } else {
                // The body ends unfinished; the ESC begins some other escape sequence.
                reset();
                ++i;
            }
        } else {
            // CAN or SUB cancels the sequence.
            reset();
            ++i;
        }
    }
}
