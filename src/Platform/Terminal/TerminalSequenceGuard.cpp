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

} // namespace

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
        switch (m_state) {
        case State::Ground: {
            // Text and controls pass as they are; only ESC starts anything to check.
            const void* found = std::memchr(data + i, ESC, size - i);
            const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
            if (end > i)
                host.guardedBytes(data + i, end - i);
            i = end;
            if (found) {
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
                host.guardedBytes(reinterpret_cast<const char*>(&bytes[i - 1]), 1);
            } else if (c < 0x30) {
                if (m_intermediates.size() < 4)
                    m_intermediates += static_cast<char>(c);
            } else {
                escapeFinal(c, host);
            }
            break;
        }
        case State::Csi: {
            const unsigned char c = bytes[i++];
            if (c >= 0x30 && c <= 0x3F) {
                const bool leader = c >= 0x3C;
                if (m_sawIntermediate || (leader && !m_sequence.empty() && static_cast<unsigned char>(m_sequence.back()) < 0x3C))
                    m_invalid = true;
                if (c == ';' || c == ':')
                    ++m_separators;
                if (m_sequence.size() < maximumSequenceBytes)
                    m_sequence += static_cast<char>(c);
                else
                    m_overflow = true;
            } else if (c >= 0x20 && c <= 0x2F) {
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
                host.guardedBytes(reinterpret_cast<const char*>(&bytes[i - 1]), 1);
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
                    host.guardedBytes(whole.data(), whole.size());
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
                    host.guardedBytes(whole.data(), whole.size());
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
    std::string sequence = "\x1b" + m_intermediates;
    sequence += static_cast<char>(final);
    host.guardedBytes(sequence.data(), sequence.size());
    if (m_intermediates.empty() && final == '8')
        host.guardedCursorRestored();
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
            emitSplitSgr(host);
        return;
    }
    std::string sequence = "\x1b[" + m_sequence;
    sequence += static_cast<char>(final);
    host.guardedBytes(sequence.data(), sequence.size());
    if ((plain && final == 'u') || (hasLeader && !m_sawIntermediate && final == 'l' && m_sequence.front() == '?' && restoresCursorOnReset(m_sequence.substr(1))))
        host.guardedCursorRestored();
}

void TerminalSequenceGuard::emitSplitSgr(Host& host)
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
    const auto flush = [&] {
        if (chunkSlots == 0)
            return;
        const std::string sequence = "\x1b[" + chunk + "m";
        host.guardedBytes(sequence.data(), sequence.size());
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
            flush();
        if (chunkSlots > 0)
            chunk += ';';
        chunk += item;
        chunkSlots += itemSlots;
    }
    flush();
}

void TerminalSequenceGuard::emitRepeat(Host& host)
{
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
