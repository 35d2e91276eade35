#include "Platform/Terminal/TerminalParser.h"

#include <algorithm>


namespace {

constexpr char32_t replacementCharacter = 0xFFFD;
// String bodies are released after use when they grew past this.
constexpr qsizetype keptBodyCapacity = 64 * 1024;

enum Action : std::uint8_t {
    None,
    Execute,
    Collect,
    Leader,
    Param,
    SubParam,
    NextParam,
    EscDispatch,
    CsiDispatch,
    Hook,
    Put,
    StartOsc,
    StartApc,
    StartPm,
    StartSos,
    OscEndBell,
};

struct Transition {
    Action action = None;
    TerminalParser::State next = TerminalParser::StateCount; // StateCount: stay
};

using State = TerminalParser::State;
using Table = std::array<std::array<Transition, 256>, TerminalParser::StateCount>;

constexpr void set(Table& table, State state, int first, int last, Action action, State next = TerminalParser::StateCount)
{
    for (int byte = first; byte <= last; ++byte)
        table[state][static_cast<std::size_t>(byte)] = {action, next};
}

// C0 controls other than ESC, CAN and SUB (which every state handles before the table).
constexpr void setControls(Table& table, State state, Action action)
{
    set(table, state, 0x00, 0x1F, action);
}

constexpr Table buildTable()
{
    Table table{};
    // Ground is handled by the parse loop itself (text runs and UTF-8); listed for completeness.
    setControls(table, TerminalParser::Ground, Execute);

    setControls(table, TerminalParser::Escape, Execute);
    set(table, TerminalParser::Escape, 0x20, 0x2F, Collect, TerminalParser::EscapeIntermediate);
    set(table, TerminalParser::Escape, 0x30, 0x7E, EscDispatch, TerminalParser::Ground);
    set(table, TerminalParser::Escape, 'P', 'P', None, TerminalParser::DcsEntry);
    set(table, TerminalParser::Escape, '[', '[', None, TerminalParser::CsiEntry);
    set(table, TerminalParser::Escape, ']', ']', StartOsc, TerminalParser::OscString);
    set(table, TerminalParser::Escape, 'X', 'X', StartSos, TerminalParser::OtherString);
    set(table, TerminalParser::Escape, '^', '^', StartPm, TerminalParser::OtherString);
    set(table, TerminalParser::Escape, '_', '_', StartApc, TerminalParser::OtherString);

    setControls(table, TerminalParser::EscapeIntermediate, Execute);
    set(table, TerminalParser::EscapeIntermediate, 0x20, 0x2F, Collect);
    set(table, TerminalParser::EscapeIntermediate, 0x30, 0x7E, EscDispatch, TerminalParser::Ground);

    setControls(table, TerminalParser::CsiEntry, Execute);
    set(table, TerminalParser::CsiEntry, 0x20, 0x2F, Collect, TerminalParser::CsiIntermediate);
    set(table, TerminalParser::CsiEntry, '0', '9', Param, TerminalParser::CsiParam);
    set(table, TerminalParser::CsiEntry, ':', ':', SubParam, TerminalParser::CsiParam);
    set(table, TerminalParser::CsiEntry, ';', ';', NextParam, TerminalParser::CsiParam);
    set(table, TerminalParser::CsiEntry, '<', '?', Leader, TerminalParser::CsiParam);
    set(table, TerminalParser::CsiEntry, 0x40, 0x7E, CsiDispatch, TerminalParser::Ground);

    setControls(table, TerminalParser::CsiParam, Execute);
    set(table, TerminalParser::CsiParam, 0x20, 0x2F, Collect, TerminalParser::CsiIntermediate);
    set(table, TerminalParser::CsiParam, '0', '9', Param);
    set(table, TerminalParser::CsiParam, ':', ':', SubParam);
    set(table, TerminalParser::CsiParam, ';', ';', NextParam);
    set(table, TerminalParser::CsiParam, '<', '?', None, TerminalParser::CsiIgnore);
    set(table, TerminalParser::CsiParam, 0x40, 0x7E, CsiDispatch, TerminalParser::Ground);

    setControls(table, TerminalParser::CsiIntermediate, Execute);
    set(table, TerminalParser::CsiIntermediate, 0x20, 0x2F, Collect);
    set(table, TerminalParser::CsiIntermediate, 0x30, 0x3F, None, TerminalParser::CsiIgnore);
    set(table, TerminalParser::CsiIntermediate, 0x40, 0x7E, CsiDispatch, TerminalParser::Ground);

    setControls(table, TerminalParser::CsiIgnore, Execute);
    set(table, TerminalParser::CsiIgnore, 0x40, 0x7E, None, TerminalParser::Ground);

    set(table, TerminalParser::DcsEntry, 0x20, 0x2F, Collect, TerminalParser::DcsIntermediate);
    set(table, TerminalParser::DcsEntry, '0', '9', Param, TerminalParser::DcsParam);
    set(table, TerminalParser::DcsEntry, ':', ':', SubParam, TerminalParser::DcsParam);
    set(table, TerminalParser::DcsEntry, ';', ';', NextParam, TerminalParser::DcsParam);
    set(table, TerminalParser::DcsEntry, '<', '?', Leader, TerminalParser::DcsParam);
    set(table, TerminalParser::DcsEntry, 0x40, 0x7E, Hook, TerminalParser::DcsPassthrough);

    set(table, TerminalParser::DcsParam, 0x20, 0x2F, Collect, TerminalParser::DcsIntermediate);
    set(table, TerminalParser::DcsParam, '0', '9', Param);
    set(table, TerminalParser::DcsParam, ':', ':', SubParam);
    set(table, TerminalParser::DcsParam, ';', ';', NextParam);
    set(table, TerminalParser::DcsParam, '<', '?', None, TerminalParser::DcsIgnore);
    set(table, TerminalParser::DcsParam, 0x40, 0x7E, Hook, TerminalParser::DcsPassthrough);

    set(table, TerminalParser::DcsIntermediate, 0x20, 0x2F, Collect);
    set(table, TerminalParser::DcsIntermediate, 0x30, 0x3F, None, TerminalParser::DcsIgnore);
    set(table, TerminalParser::DcsIntermediate, 0x40, 0x7E, Hook, TerminalParser::DcsPassthrough);

    set(table, TerminalParser::DcsPassthrough, 0x00, 0x7E, Put);
    set(table, TerminalParser::DcsPassthrough, 0x80, 0xFF, Put);

    set(table, TerminalParser::OscString, 0x07, 0x07, OscEndBell, TerminalParser::Ground);
    set(table, TerminalParser::OscString, 0x20, 0xFF, Put);

    set(table, TerminalParser::OtherString, 0x20, 0xFF, Put);
    return table;
}

constexpr Table transitions = buildTable();

bool isStringState(State state)
{
    return state == TerminalParser::OscString || state == TerminalParser::OtherString || state == TerminalParser::DcsPassthrough
        || state == TerminalParser::DcsIgnore;
}

} // namespace

TerminalParser::TerminalParser() = default;

void TerminalParser::reset()
{
    m_state = Ground;
    m_utf8Needed = 0;
    clearSequence();
    m_body = QByteArray();
    m_bodyOverflowed = false;
}

inline void TerminalParser::addParameterDigits(const unsigned char* first, const unsigned char* last)
{
    if (m_sequence.overflowed)
        return;
    if (m_sequence.count == 0) {
        m_sequence.count = 1;
        m_sequence.parameters[0] = -1;
    }
    std::int32_t& stored = m_sequence.parameters[static_cast<std::size_t>(m_sequence.count - 1)];
    std::int32_t value = stored < 0 ? 0 : stored;
    for (; first != last; ++first)
        value = std::min<std::int32_t>(value * 10 + (*first - '0'), maximumParameterValue);
    stored = value;
}

inline void TerminalParser::nextParameter(bool sub)
{
    if (m_sequence.overflowed)
        return;
    if (m_sequence.count == 0) {
        m_sequence.count = 1;
        m_sequence.parameters[0] = -1;
    }
    if (m_sequence.count >= maximumParameters) {
        m_sequence.overflowed = true;
        return;
    }
    m_sequence.parameters[static_cast<std::size_t>(m_sequence.count)] = -1;
    if (sub)
        m_sequence.subParameters |= 1u << m_sequence.count;
    ++m_sequence.count;
}

void TerminalParser::parse(const char* data, std::size_t size, Handler& handler)
{
    parseWith(data, size, handler);
}

// One step of the state machine from `p` for what parseWith() does not take itself: control
// sequences met part by part, the other escapes and strings, and text that is not printable
// ASCII. Returns where it stopped.
const unsigned char* TerminalParser::parseStep(const unsigned char* p, const unsigned char* const end, Handler& handler)
{
    if (m_state == CsiParam || m_state == CsiEntry) {
        // Parameters are most of a control sequence's bytes: take them without the table.
        while (p < end) {
            const unsigned char byte = *p;
            if (byte >= '0' && byte <= '9') {
                const unsigned char* const digits = p;
                while (p < end && *p >= '0' && *p <= '9')
                    ++p;
                addParameterDigits(digits, p);
            } else if (byte == ';') {
                nextParameter(false);
                ++p;
            } else {
                break;
            }
            m_state = CsiParam;
        }
        if (p == end)
            return p;
        if (*p >= 0x40 && *p <= 0x7E) {
            // The final byte, as the table would take it from either state.
            m_sequence.final = static_cast<char>(*p++);
            m_state = Ground;
            if (m_sequence.intermediateCount <= maximumIntermediates)
                handler.controlSequence(m_sequence);
            return p;
        }
    }
    if (m_state != Ground) {
        step(*p++, handler);
        return p;
    }
    if (m_utf8Needed == 0 && *p >= 0xC2 && *p <= 0xF4) {
        // Whole, valid sequences in this read (and the ASCII between them) are decoded here in
        // one go; anything else byte by byte.
        const unsigned char* const after = handler.printUtf8(p, end);
        if (after != p)
            return after;
    }
    const unsigned char byte = *p++;
    if (byte >= 0x80) {
        decodeUtf8(byte, handler);
        return p;
    }
    if (m_utf8Needed > 0) {
        // A character cut short by something that is not a continuation byte.
        m_utf8Needed = 0;
        handler.printCharacter(replacementCharacter);
    }
    if (byte >= 0x20 && byte < 0x7F) {
        handler.printAscii(reinterpret_cast<const char*>(p - 1), 1);
    } else if (byte == 0x1B) {
        clearSequence();
        m_state = Escape;
        if (p < end && *p == '[') {
            // Most escapes start a control sequence: straight to its parameters.
            m_state = CsiEntry;
            ++p;
        }
    } else if (byte < 0x20 && byte != 0x18 && byte != 0x1A) {
        handler.execute(byte);
    }
    return p;
}

void TerminalParser::Handler::printText(const char32_t* text, std::size_t size)
{
    char ascii[256];
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t character = text[i];
        if (character >= 0x20 && character < 0x7F) {
            ascii[count++] = static_cast<char>(character);
            if (count < sizeof ascii)
                continue;
        }
        if (count > 0) {
            printAscii(ascii, count);
            count = 0;
        }
        if (character >= 0x7F)
            printCharacter(character);
    }
    if (count > 0)
        printAscii(ascii, count);
}

const unsigned char* TerminalParser::Handler::printUtf8(const unsigned char* p, const unsigned char* const end)
{
    constexpr std::size_t capacity = 1024;
    char32_t text[capacity];
    std::size_t count = 0;
    while (p < end) {
        const int length = decodePrintable(p, end, text[count]);
        if (length == 0)
            break;
        p += length;
        if (++count == capacity) {
            printText(text, count);
            count = 0;
        }
    }
    if (count > 0)
        printText(text, count);
    return p;
}

void TerminalParser::decodeUtf8(unsigned char byte, Handler& handler)
{
    if (m_utf8Needed > 0) {
        if (byte >= m_utf8Lower && byte <= m_utf8Upper) {
            m_codepoint = (m_codepoint << 6) | (byte & 0x3Fu);
            m_utf8Lower = 0x80;
            m_utf8Upper = 0xBF;
            if (--m_utf8Needed == 0)
                handler.printCharacter(m_codepoint);
            return;
        }
        // Not a valid continuation: the cut-short character is replaced and the byte starts anew.
        m_utf8Needed = 0;
        handler.printCharacter(replacementCharacter);
    }
    m_utf8Lower = 0x80;
    m_utf8Upper = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        m_utf8Needed = 1;
        m_codepoint = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_utf8Needed = 2;
        m_codepoint = byte & 0x0Fu;
        if (byte == 0xE0)
            m_utf8Lower = 0xA0; // no overlong forms
        if (byte == 0xED)
            m_utf8Upper = 0x9F; // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_utf8Needed = 3;
        m_codepoint = byte & 0x07u;
        if (byte == 0xF0)
            m_utf8Lower = 0x90;
        if (byte == 0xF4)
            m_utf8Upper = 0x8F; // nothing past U+10FFFF
    } else {
        handler.printCharacter(replacementCharacter);
    }
}

void TerminalParser::step(unsigned char byte, Handler& handler)
{
    if (m_state == StringEscape) {
        if (byte == '\\') {
            m_state = Ground;
            finishString(false, handler);
            return;
        }
        // ESC followed by anything else ends the string unfinished and starts a new sequence.
        discardBody();
        clearSequence();
        m_state = Escape;
    }
    if (byte == 0x1B) {
        if (isStringState(m_state)) {
            m_stringState = m_state;
            m_state = StringEscape;
        } else {
            clearSequence();
            m_state = Escape;
        }
        return;
    }
    if (byte == 0x18 || byte == 0x1A) {
        // CAN and SUB cancel whatever sequence or string was going on.
        if (isStringState(m_state))
            discardBody();
        m_state = Ground;
        return;
    }

    const Transition transition = transitions[m_state][byte];
    switch (transition.action) {
    case None:
        break;
    case Execute:
        handler.execute(byte);
        break;
    case Collect:
        collect(byte);
        break;
    case Leader:
        m_sequence.leader = static_cast<char>(byte);
        break;
    case Param:
        addParameterDigits(&byte, &byte + 1);
        break;
    case SubParam:
        nextParameter(true);
        break;
    case NextParam:
        nextParameter(false);
        break;
    case EscDispatch:
        m_sequence.final = static_cast<char>(byte);
        if (m_sequence.intermediateCount <= maximumIntermediates)
            handler.escapeSequence(m_sequence);
        break;
    case CsiDispatch:
        m_sequence.final = static_cast<char>(byte);
        if (m_sequence.intermediateCount <= maximumIntermediates)
            handler.controlSequence(m_sequence);
        break;
    case Hook:
        m_sequence.final = static_cast<char>(byte);
        discardBody();
        m_bodyOverflowed = m_sequence.intermediateCount > maximumIntermediates;
        break;
    case Put:
        putString(byte);
        break;
    case StartOsc:
        startString(OscString, StringKind::Osc);
        break;
    case StartApc:
        startString(OtherString, StringKind::Apc);
        break;
    case StartPm:
        startString(OtherString, StringKind::Pm);
        break;
    case StartSos:
        startString(OtherString, StringKind::Sos);
        break;
    case OscEndBell:
        m_stringState = OscString;
        m_state = Ground;
        finishString(true, handler);
        return;
    }
    if (transition.next != StateCount)
        m_state = transition.next;
}

void TerminalParser::collect(unsigned char byte)
{
    // One more than fit is counted, so that the sequence is ignored rather than misread.
    if (m_sequence.intermediateCount < maximumIntermediates)
        m_sequence.intermediates[static_cast<std::size_t>(m_sequence.intermediateCount)] = static_cast<char>(byte);
    if (m_sequence.intermediateCount <= maximumIntermediates)
        ++m_sequence.intermediateCount;
}

void TerminalParser::startString(State state, StringKind kind)
{
    Q_UNUSED(state)
    m_stringKind = kind;
    discardBody();
    m_bodyOverflowed = false;
}

void TerminalParser::putString(unsigned char byte)
{
    if (m_bodyOverflowed)
        return;
    const std::size_t limit = m_state != OscString ? maximumStringBody
        : m_body.startsWith("52;")                   ? maximumClipboardBody
                                                     : maximumOscBody;
    if (static_cast<std::size_t>(m_body.size()) >= limit) {
        m_bodyOverflowed = true;
        discardBody();
        return;
    }
    m_body.append(static_cast<char>(byte));
}

void TerminalParser::finishString(bool bell, Handler& handler)
{
    const State state = m_stringState;
    if (!m_bodyOverflowed) {
        if (state == DcsPassthrough)
            handler.deviceControlString(m_sequence, m_body);
        else if (state == OscString)
            handler.string(StringKind::Osc, m_body, bell);
        else if (state == OtherString)
            handler.string(m_stringKind, m_body, false);
    }
    m_bodyOverflowed = false;
    discardBody();
}

void TerminalParser::discardBody()
{
    // Keeps a small buffer for the next string; a large one goes.
    if (m_body.capacity() > keptBodyCapacity)
        m_body = QByteArray();
    else
        m_body.resize(0);
}
