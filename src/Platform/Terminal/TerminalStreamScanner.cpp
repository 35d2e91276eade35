#include "Platform/Terminal/TerminalStreamScanner.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr std::size_t noPosition = static_cast<std::size_t>(-1);
constexpr std::size_t maximumParameterText = 64;

// The decimal parameters of a CSI, sub-parameters (after ':') ignored, missing ones as 0.
std::vector<int> parseParameters(const std::string& text)
{
    std::vector<int> values;
    int value = 0;
    bool inSubParameter = false;
    for (char c : text) {
        if (c == ';') {
            values.push_back(value);
            value = 0;
            inSubParameter = false;
        } else if (c == ':') {
            inSubParameter = true;
        } else if (c >= '0' && c <= '9' && !inSubParameter) {
            if (value < 100000)
                value = value * 10 + (c - '0');
        }
    }
    values.push_back(value);
    return values;
}

} // namespace

void TerminalStreamScanner::beginCsi()
{
    m_leader = 0;
    m_intermediate = 0;
    m_parameters.clear();
    m_parametersOverflowed = false;
}

void TerminalStreamScanner::scan(const char* data, std::size_t size, Sink& sink)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Start of the bytes of this read not yet forwarded.
    std::size_t runStart = 0;
    // Where the escape sequence being parsed starts in this read, or noPosition when it began in
    // an earlier read (its first bytes are in m_held).
    std::size_t sequenceStart = (m_state == State::Escape || m_state == State::Csi) ? noPosition : 0;

    const auto flushTo = [&](std::size_t end) {
        if (end > runStart) {
            sink.forward(data + runStart, end - runStart);
            runStart = end;
        }
    };
    const auto sequenceBegin = [&] { return sequenceStart == noPosition ? std::size_t(0) : sequenceStart; };
    // Forwards the held start of a sequence; nothing of this read has been forwarded yet when
    // a held sequence goes on in it.
    const auto releaseHeld = [&] {
        if (!m_held.empty()) {
            sink.forward(m_held.data(), m_held.size());
            m_held.clear();
        }
    };
    // Drops the current sequence: the run resumes at `end`.
    const auto dropSequence = [&](std::size_t end) {
        flushTo(sequenceBegin());
        m_held.clear();
        runStart = end;
    };
    const auto endOsc = [&](OscTerminator terminator) {
        m_state = State::Ground;
        if (!m_discardBody && !m_ignoredString)
            sink.oscSequence(m_body, terminator);
        m_body.truncate(0);
        m_discardBody = false;
        m_ignoredString = false;
    };

    while (i < size) {
        switch (m_state) {
        case State::Ground: {
            const void* found = std::memchr(data + i, ESC, size - i);
            if (!found) {
                i = size;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            sequenceStart = i;
            m_state = State::Escape;
            ++i;
            break;
        }
        case State::Escape: {
            const unsigned char c = bytes[i];
            if (c == ']' || c == '_' || c == '^' || c == 'X') {
                // OSC, or an APC, PM or SOS string, which libvterm 0.1.4 would print as text;
                // those are skipped whole.
                dropSequence(i + 1);
                m_state = State::Osc;
                m_body.truncate(0);
                m_discardBody = c != ']';
                m_ignoredString = c != ']';
                ++i;
            } else if (c == '[') {
                beginCsi();
                m_state = State::Csi;
                ++i;
            } else if (c == 'c') {
                dropSequence(i + 1);
                m_state = State::Ground;
                ++i;
                sink.fullResetRequested();
            } else if (c == '8') {
                if (sequenceStart == noPosition)
                    releaseHeld();
                m_state = State::Ground;
                ++i;
                flushTo(i);
                sink.cursorSequenceForwarded('8', {});
            } else if (c == ESC) {
                // The first ESC stands alone; a new sequence starts here.
                if (sequenceStart == noPosition)
                    releaseHeld();
                sequenceStart = i;
                ++i;
            } else {
                // Any other escape sequence passes through to the emulator.
                if (sequenceStart == noPosition)
                    releaseHeld();
                m_state = State::Ground;
            }
            break;
        }
        case State::Csi: {
            // Parameter and intermediate bytes, in one tight loop (most CSIs are SGR).
            while (i < size) {
                const unsigned char p = bytes[i];
                if (p >= 0x30 && p <= 0x3F) {
                    if (m_parameters.empty() && !m_leader && p >= 0x3C)
                        m_leader = static_cast<char>(p);
                    else if (m_parameters.size() < maximumParameterText)
                        m_parameters.push_back(static_cast<char>(p));
                    else
                        m_parametersOverflowed = true;
                } else if (p >= 0x20 && p <= 0x2F) {
                    m_intermediate = static_cast<char>(p);
                } else {
                    break;
                }
                ++i;
            }
            if (i == size)
                break;
            const unsigned char c = bytes[i];
            if (c >= 0x40 && c <= 0x7E) {
                ++i;
                m_state = State::Ground;
                const bool plain = !m_leader && !m_parametersOverflowed;
                if (plain && c == 'p' && m_intermediate == '!' && m_parameters.empty()) {
                    dropSequence(i);
                    sink.softResetRequested();
                } else if (plain && c == 'J' && !m_intermediate && m_parameters == "3") {
                    if (sequenceStart == noPosition)
                        releaseHeld();
                    flushTo(i);
                    sink.clearScrollbackRequested();
                } else if (plain && !m_intermediate && (c == 'r' || c == 's' || c == 'u')) {
                    if (sequenceStart == noPosition)
                        releaseHeld();
                    flushTo(i);
                    sink.cursorSequenceForwarded(static_cast<char>(c), m_parameters.empty() ? std::vector<int>() : parseParameters(m_parameters));
                } else if (m_leader == '?' && !m_intermediate && !m_parametersOverflowed && (c == 'h' || c == 'l')) {
                    if (sequenceStart == noPosition)
                        releaseHeld();
                    flushTo(i);
                    for (int mode : parseParameters(m_parameters))
                        sink.privateModeChanged(mode, c == 'h');
                } else if (sequenceStart == noPosition) {
                    releaseHeld();
                }
            } else if (c == CAN || c == SUB) {
                // Aborts the sequence; the emulator sees the same bytes and aborts it too.
                if (sequenceStart == noPosition)
                    releaseHeld();
                m_state = State::Ground;
                ++i;
            } else if (c == ESC) {
                if (sequenceStart == noPosition)
                    releaseHeld();
                sequenceStart = i;
                m_state = State::Escape;
                ++i;
            } else {
                // C0 controls are carried out inside a CSI; other bytes are ignored by it.
                ++i;
            }
            break;
        }
        case State::CsiPassThrough: {
            const unsigned char c = bytes[i];
            if (c >= 0x40 && c <= 0x7E) {
                m_state = State::Ground;
            } else if (c == CAN || c == SUB) {
                m_state = State::Ground;
            } else if (c == ESC) {
                sequenceStart = i;
                m_state = State::Escape;
            }
            ++i;
            break;
        }
        case State::Osc: {
            std::size_t end = i;
            while (end < size && bytes[end] != BEL && bytes[end] != ESC && bytes[end] != CAN && bytes[end] != SUB)
                ++end;
            if (end > i && !m_discardBody) {
                const std::size_t length = end - i;
                if (static_cast<std::size_t>(m_body.size()) + length > maximumOscBody) {
                    m_discardBody = true;
                    m_body.truncate(0);
                } else {
                    m_body.append(data + i, static_cast<qsizetype>(length));
                }
            }
            i = end;
            runStart = i;
            if (i == size)
                break;
            const unsigned char c = bytes[i++];
            runStart = i;
            if (c == BEL) {
                endOsc(OscTerminator::Bell);
            } else if (c == ESC) {
                m_state = State::OscEscape;
            } else {
                m_state = State::Ground;
                m_body.truncate(0);
                m_discardBody = false;
                m_ignoredString = false;
            }
            break;
        }
        case State::OscEscape: {
            if (bytes[i] == '\\') {
                ++i;
                runStart = i;
                endOsc(OscTerminator::StringTerminator);
                break;
            }
            // The body ends unfinished; the ESC starts a new sequence with this byte.
            m_body.truncate(0);
            m_discardBody = false;
            m_ignoredString = false;
            m_state = State::Escape;
            if (i > 0) {
                sequenceStart = i - 1;
                runStart = i - 1;
            } else {
                m_held.assign(1, static_cast<char>(ESC));
                sequenceStart = noPosition;
            }
            break;
        }
        }
    }

    switch (m_state) {
    case State::Ground:
    case State::CsiPassThrough:
        flushTo(size);
        break;
    case State::Escape:
    case State::Csi: {
        const std::size_t begin = sequenceBegin();
        flushTo(begin);
        m_held.append(data + begin, size - begin);
        if (m_state == State::Csi && m_held.size() > maximumHeldBytes) {
            // Too long to be one of the sequences taken out: let it through unwatched.
            releaseHeld();
            m_state = State::CsiPassThrough;
        }
        break;
    }
    case State::Osc:
    case State::OscEscape:
        break;
    }
}
