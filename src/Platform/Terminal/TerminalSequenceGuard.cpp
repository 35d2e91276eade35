#include "Platform/Terminal/TerminalSequenceGuard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr unsigned char DEL = 0x7F;

bool isIgnoredControl(unsigned char c) { return c == 0x00 || c == DEL; }

// The leading decimal value of a parameter text ("" and non-digits read as 0), capped.
long long leadingNumber(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<long long>(value * 10 + (c - '0'), 1LL << 40);
    }
    return value;
}

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The DCS strings handed on: the status requests (DECRQSS) libvterm 0.1.4 answers properly.
// It formats its answer to any other request with a broken format string, and carries out no
// other DCS at all.
bool isHandledDcs(const std::string& body)
{
    return body == "$qm" || body == "$qr" || body == "$qs" || body == "$q q" || body == "$q\"q";
}

// The parameter list of a private mode reset names one of the modes that restore the cursor.
bool restoresCursorOnReset(const std::string& parameters)
{
    std::size_t start = 0;
    while (start <= parameters.size()) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string::npos)
            end = parameters.size();
        const std::string item = parameters.substr(start, end - start);
        if (item == "1048" || item == "1049")
            return true;
        start = end + 1;
    }
    return false;
}

// When a CSI that needs no checking (no REP, no cursor restore, parameters within the limit,
// a leader only in front, no intermediate) starts at `start` and ends within the buffer, the
// index just past it; else 0.
std::size_t plainCsiEnd(const unsigned char* bytes, std::size_t start, std::size_t size)
{
    std::size_t i = start + 1;
    if (i >= size || bytes[i] != '[')
        return 0;
    ++i;
    const bool leader = i < size && bytes[i] >= 0x3C && bytes[i] <= 0x3F;
    if (leader)
        ++i;
    int separators = 0;
    while (i < size && bytes[i] >= 0x30 && bytes[i] <= 0x3B) {
        if (bytes[i] == ';' || bytes[i] == ':')
            ++separators;
        ++i;
    }
    if (i >= size || bytes[i] < 0x40 || bytes[i] > 0x7E || separators >= TerminalSequenceGuard::maximumParameters
        || i - start > 64)
        return 0;
    const unsigned char final = bytes[i];
    if (final == 'b' || final == 'u' || (leader && final == 'l'))
        return 0;
    return i + 1;
}

} // namespace

void TerminalSequenceGuard::emit(const char* data, std::size_t size)
{
    m_pending.append(data, size);
}

void TerminalSequenceGuard::enterEscape()
{
    m_state = State::Escape;
    m_intermediates.clear();
}

void TerminalSequenceGuard::feed(const char* data, std::size_t size, Host& host)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        if (m_pending.size() >= pendingLimit)
            flush(host);
        switch (m_state) {
        case State::Ground: {
            // Text, controls and the plain CSIs that need nothing done (most SGRs and cursor
            // moves) pass in one run; anything else leaves the run for the state machine.
            const std::size_t runStart = i;
            while (i < size) {
                const void* found = std::memchr(data + i, ESC, size - i);
                if (!found) {
                    i = size;
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const char*>(found) - data);
                const std::size_t end = plainCsiEnd(bytes, i, size);
                if (end == 0)
                    break;
                i = end;
            }
            if (i > runStart)
                emit(data + runStart, i - runStart);
            if (i < size) {
                enterEscape();
                ++i;
            }
            break;
        }
        case State::Escape: {
            const unsigned char c = bytes[i++];
            if (c == ESC) {
                enterEscape();
            } else if (c == CAN || c == SUB) {
                m_state = State::Ground;
            } else if (isIgnoredControl(c) || c >= 0x80) {
                // Ignored inside an escape sequence.
            } else if (c < 0x20) {
                // Carried out where it stands; the sequence goes on.
                emit(reinterpret_cast<const char*>(&bytes[i - 1]), 1);
            } else if (c < 0x30) {
                if (m_intermediates.size() < 4)
                    m_intermediates += static_cast<char>(c);
            } else {
                escapeFinal(c, host);
            }
            break;
        }
        case State::Csi: {
            // Parameter bytes in one run (most CSIs are SGRs).
            if (bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
                std::size_t end = i;
                bool onlyLeaders = m_sequence.empty() || static_cast<unsigned char>(m_sequence.back()) >= 0x3C;
                while (end < size && bytes[end] >= 0x30 && bytes[end] <= 0x3F) {
                    const unsigned char c = bytes[end++];
                    if (c >= 0x3C) {
                        if (!onlyLeaders)
                            m_invalid = true;
                    } else {
                        onlyLeaders = false;
                        if (c == ';' || c == ':')
                            ++m_separators;
                    }
                }
                if (m_sawIntermediate)
                    m_invalid = true;
                const std::size_t room = maximumSequenceBytes - std::min(maximumSequenceBytes, m_sequence.size());
                if (end - i > room)
                    m_overflow = true;
                m_sequence.append(data + i, std::min(end - i, room));
                i = end;
                break;
            }
            const unsigned char c = bytes[i++];
            if (c >= 0x20 && c <= 0x2F) {
                m_sawIntermediate = true;
                if (m_sequence.size() < maximumSequenceBytes)
                    m_sequence += static_cast<char>(c);
                else
                    m_overflow = true;
            } else if (c >= 0x40 && c <= 0x7E) {
                m_state = State::Ground;
                csiFinal(c, host);
            } else if (c == ESC) {
                enterEscape();
            } else if (c == CAN || c == SUB) {
                m_state = State::Ground;
            } else if (isIgnoredControl(c)) {
                // Ignored.
            } else if (c < 0x20) {
                emit(reinterpret_cast<const char*>(&bytes[i - 1]), 1);
            } else {
                // A byte that cannot be part of a CSI ends it unfinished.
                m_state = State::Ground;
            }
            break;
        }
        case State::Dcs: {
            const unsigned char c = bytes[i++];
            if (c == ESC) {
                m_state = State::DcsEscape;
            } else if (c == BEL) {
                m_state = State::Ground;
                if (!m_overflow && isHandledDcs(m_sequence)) {
                    const std::string whole = "\x1bP" + m_sequence + "\x1b\\";
                    emit(whole.data(), whole.size());
                }
            } else if (c == CAN || c == SUB) {
                m_state = State::Ground;
            } else if (m_sequence.size() < maximumSequenceBytes) {
                m_sequence += static_cast<char>(c);
            } else {
                m_overflow = true;
            }
            break;
        }
        case State::DcsEscape:
            if (bytes[i] == '\\') {
                ++i;
                m_state = State::Ground;
                if (!m_overflow && isHandledDcs(m_sequence)) {
                    const std::string whole = "\x1bP" + m_sequence + "\x1b\\";
                    emit(whole.data(), whole.size());
                }
            } else {
                // An escape sequence inside the string ends it unfinished; the sequence
                // starts with this byte.
                enterEscape();
            }
            break;
        case State::IgnoredString: {
            const unsigned char c = bytes[i++];
            if (c == ESC)
                m_state = State::IgnoredStringEscape;
            else if (c == BEL || c == CAN || c == SUB)
                m_state = State::Ground;
            break;
        }
        case State::IgnoredStringEscape:
            if (bytes[i] == '\\') {
                ++i;
                m_state = State::Ground;
            } else {
                enterEscape();
            }
            break;
        }
    }
    flush(host);
}

void TerminalSequenceGuard::flush(Host& host)
{
    if (m_pending.empty())
        return;
    host.guardedBytes(m_pending.data(), m_pending.size());
    m_pending.clear();
}

void TerminalSequenceGuard::escapeFinal(unsigned char final, Host& host)
{
    m_state = State::Ground;
    if (m_intermediates.empty()) {
        switch (final) {
        case '[':
            m_state = State::Csi;
            m_sequence.clear();
            m_separators = 0;
            m_sawIntermediate = false;
            m_invalid = false;
            m_overflow = false;
            return;
        case 'P':
            m_state = State::Dcs;
            m_sequence.clear();
            m_overflow = false;
            return;
        case ']':
        case 'X':
        case '^':
        case '_':
            m_state = State::IgnoredString;
            return;
        default:
            break;
        }
    }
    // With intermediates these finals name no character set or function; libvterm 0.1.4 would
    // take "ESC ( [" as the start of a CSI that is never checked here.
    if (!m_intermediates.empty() && (final == '[' || final == ']' || final == 'P' || final == 'X' || final == '^' || final == '_'))
        return;
    m_pending += '\x1b';
    m_pending += m_intermediates;
    m_pending += static_cast<char>(final);
    if (m_intermediates.empty() && final == '8') {
        flush(host);
        host.guardedCursorRestored();
    }
    else if (m_intermediates.empty() && final == 'c')
        forgetPrinted();
}

void TerminalSequenceGuard::csiFinal(unsigned char final, Host& host)
{
    if (m_invalid || m_overflow)
        return;
    const bool hasLeader = !m_sequence.empty() && static_cast<unsigned char>(m_sequence.front()) >= 0x3C;
    const bool plain = !hasLeader && !m_sawIntermediate;
    if (plain && final == 'b') {
        emitRepeat(host);
        return;
    }
    if (m_separators + 1 > maximumParameters) {
        if (plain && final == 'm')
            emitSplitSgr();
        return;
    }
    m_pending += "\x1b[";
    m_pending += m_sequence;
    m_pending += static_cast<char>(final);
    if ((plain && final == 'u') || (hasLeader && !m_sawIntermediate && final == 'l' && m_sequence.front() == '?' && restoresCursorOnReset(m_sequence.substr(1)))) {
        flush(host);
        host.guardedCursorRestored();
    }
}

void TerminalSequenceGuard::emitSplitSgr()
{
    // The parameters as ';'-separated groups, each with its ':' sub-parameters.
    std::vector<std::string> groups;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = m_sequence.find(';', start);
        groups.push_back(m_sequence.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const auto slots = [](const std::string& group) { return 1 + static_cast<int>(std::count(group.begin(), group.end(), ':')); };

    std::string chunk;
    int chunkSlots = 0;
    const auto endChunk = [&] {
        if (chunkSlots == 0)
            return;
        m_pending += "\x1b[";
        m_pending += chunk;
        m_pending += 'm';
        chunk.clear();
        chunkSlots = 0;
    };
    for (std::size_t g = 0; g < groups.size();) {
        // One attribute: a group, or an extended colour spelled with ';' (38;5;N, 38;2;R;G;B).
        std::size_t span = 1;
        const std::string& first = groups[g];
        if (first.find(':') == std::string::npos && (first == "38" || first == "48" || first == "58") && g + 1 < groups.size()) {
            const long long kind = leadingNumber(groups[g + 1]);
            span = kind == 5 ? 3 : kind == 2 ? 5 : 2;
        }
        span = std::min(span, groups.size() - g);
        int itemSlots = 0;
        std::string item;
        for (std::size_t k = g; k < g + span; ++k) {
            itemSlots += slots(groups[k]);
            if (k > g)
                item += ';';
            item += groups[k];
        }
        g += span;
        if (itemSlots > maximumParameters)
            continue; // no equivalent that fits; the attribute is dropped
        if (chunkSlots + itemSlots > maximumParameters)
            endChunk();
        if (chunkSlots > 0)
            chunk += ';';
        chunk += item;
        chunkSlots += itemSlots;
    }
    endChunk();
}

void TerminalSequenceGuard::emitRepeat(Host& host)
{
    // What came before must have been printed: it decides the character and the cells left.
    flush(host);
    if (m_lastPrintedCount == 0 || m_lastPrintedWidth < 1)
        return;
    const long long requested = std::max<long long>(leadingNumber(m_sequence), 1);
    const long long limit = std::max(host.cellsLeftOnScreen(), 0) / m_lastPrintedWidth;
    long long count = std::min(requested, limit);
    if (count <= 0)
        return;
    std::string character;
    for (int k = 0; k < m_lastPrintedCount; ++k)
        appendUtf8(character, m_lastPrinted[k]);
    // Handed on in pieces of bounded size.
    const long long perPiece = std::max<long long>(1, 4096 / static_cast<long long>(character.size()));
    std::string piece;
    while (count > 0) {
        const long long now = std::min(count, perPiece);
        piece.clear();
        for (long long k = 0; k < now; ++k)
            piece += character;
        host.guardedBytes(piece.data(), piece.size());
        count -= now;
    }
}
