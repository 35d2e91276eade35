#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The escape-sequence parser: the VT500-series state machine (ground, escape, CSI, DCS, OSC
// and the SOS/PM/APC strings) with UTF-8 decoding of the text in between.
//
// It keeps no terminal state; what it recognises goes to a Handler. Input may be split at any
// byte: a sequence or a character cut off at the end of one call is completed by the next.
// Everything it holds is bounded: at most maximumParameters parameters (later ones are
// counted and ignored, never stored), two intermediate bytes, and string bodies of at most
// maximumOscBody / maximumStringBody bytes (a longer body is dropped whole, up to its end).
//
// Text outside sequences is decoded as UTF-8; a malformed sequence becomes U+FFFD. Runs of
// printable ASCII are handed over as one piece (Handler::printAscii), which is what most
// program output is; runs of text with other characters among it are decoded in one go and
// handed over as code points (Handler::printText).
class TerminalParser {
public:
    static constexpr int maximumParameters = 32;
    static constexpr int maximumIntermediates = 2;
    static constexpr std::size_t maximumOscBody = 8192;
    // OSC 52 (clipboard) carries base64 text, so it may be longer: room for 1 MiB of text.
    static constexpr std::size_t maximumClipboardBody = 4 * (((1 << 20) + 2) / 3) + 64;
    static constexpr std::size_t maximumStringBody = 1 << 20;

    // The parameters, intermediates and final byte of a CSI sequence or DCS header.
    struct Sequence {
        // A parameter left empty is -1; values are capped at 65535.
        std::array<std::int32_t, maximumParameters> parameters{};
        // Bit i is set when parameter i followed a colon: a sub-parameter of the one before.
        std::uint32_t subParameters = 0;
        int count = 0;
        // More parameters than fit were given (they were ignored).
        bool overflowed = false;
        // The private marker of a CSI ('?', '>', '<', '=') or 0.
        char leader = 0;
        std::array<char, maximumIntermediates> intermediates{};
        int intermediateCount = 0;
        char final = 0;

        // Parameter `index`, or `fallback` when it is missing, empty or 0.
        int parameter(int index, int fallback) const
        {
            const int value = index < count ? parameters[static_cast<std::size_t>(index)] : -1;
            return value <= 0 ? fallback : value;
        }
        // Parameter `index` as given, -1 when missing or empty.
        int raw(int index) const { return index < count ? parameters[static_cast<std::size_t>(index)] : -1; }
        bool isSubParameter(int index) const { return index > 0 && index < count && (subParameters >> index) & 1u; }
        char intermediate() const { return intermediateCount > 0 ? intermediates[0] : 0; }
    };

    enum class StringKind { Osc, Apc, Pm, Sos };

    class Handler {
    public:
        virtual ~Handler() = default;
        // Printable ASCII (0x20..0x7E), `size` >= 1.
        virtual void printAscii(const char* text, std::size_t size) = 0;
        // Any other character to print (decoded UTF-8, or U+FFFD).
        virtual void printCharacter(char32_t character) = 0;
        // A run of characters to print, `size` >= 1: decoded UTF-8 with printable ASCII among
        // it (never a control). By default each ASCII run goes to printAscii() and every other
        // character to printCharacter(), in order.
        virtual void printText(const char32_t* text, std::size_t size);
        // The printable text from `p` on: printable ASCII and complete, valid UTF-8 sequences,
        // up to the first byte that is neither (see decodePrintable()), which may be `p`
        // itself. Returns where the text stopped. By default the text is decoded and handed to
        // printText() in pieces.
        virtual const unsigned char* printUtf8(const unsigned char* p, const unsigned char* end);
        // A C0 control (below 0x20) other than ESC, CAN and SUB.
        virtual void execute(unsigned char control) = 0;
        virtual void escapeSequence(const Sequence& sequence) = 0;
        virtual void controlSequence(const Sequence& sequence) = 0;
        // A complete DCS string: its header and body.
        virtual void deviceControlString(const Sequence& header, const QByteArray& body) = 0;
        // A complete OSC, APC, PM or SOS string; `bell` when an OSC ended with BEL, not ST.
        virtual void string(StringKind kind, const QByteArray& body, bool bell) = 0;
    };

    TerminalParser();

    // The printable character at `p`: printable ASCII or a complete, valid UTF-8 sequence (no
    // overlong form, surrogate or code point past U+10FFFF). Returns its length in bytes with
    // the character in `codepoint`, or 0 for anything else (a control, a sequence cut by `end`
    // or broken), which the state machine takes byte by byte.
    [[gnu::always_inline]] static int decodePrintable(const unsigned char* p, const unsigned char* end, char32_t& codepoint)
    {
        const unsigned char byte = *p;
        if (byte >= 0x20 && byte < 0x7F) {
            codepoint = byte;
            return 1;
        }
        // Continuation bytes (0x80..0xBF) become 0x00..0x3F when their top bit is flipped, every
        // other byte 0x40 or more: one test for all of a sequence's continuation bytes.
        const auto continuation = [](unsigned char b) { return static_cast<unsigned>(b ^ 0x80u); };
        if (byte < 0xE0) {
            // Two bytes; the other bytes below 0xE0 (controls, DEL, continuation bytes and
            // overlong leads) are not text.
            if (byte < 0xC2 || end - p < 2 || continuation(p[1]) >= 0x40)
                return 0;
            codepoint = (static_cast<char32_t>(byte & 0x1Fu) << 6) | continuation(p[1]);
            return 2;
        }
        if (byte <= 0xEF) {
            // Three bytes, most of the text that is not ASCII (CJK among it).
            if (end - p < 3 || (continuation(p[1]) | continuation(p[2])) >= 0x40)
                return 0;
            const char32_t value = (static_cast<char32_t>(byte & 0x0Fu) << 12) | (continuation(p[1]) << 6) | continuation(p[2]);
            // An overlong form or a surrogate is not text.
            if (value < 0x800 || value - 0xD800 < 0x800)
                return 0;
            codepoint = value;
            return 3;
        }
        if (byte > 0xF4 || end - p < 4 || (continuation(p[1]) | continuation(p[2]) | continuation(p[3])) >= 0x40)
            return 0;
        const char32_t value = (static_cast<char32_t>(byte & 0x07u) << 18) | (continuation(p[1]) << 12) | (continuation(p[2]) << 6)
            | continuation(p[3]);
        // An overlong form or a code point past U+10FFFF is not text.
        if (value - 0x10000 >= 0x100000)
            return 0;
        codepoint = value;
        return 4;
    }

    void parse(const char* data, std::size_t size, Handler& handler);
    // parse() for a handler whose type is known, so that the calls for text, controls and most
    // control sequences go straight to it (and may be inlined) rather than through the Handler
    // interface. `H` derives from Handler; a class that keeps its Handler functions private
    // makes TerminalParser a friend.
    template <typename H>
    void parseWith(const char* data, std::size_t size, H& handler);
    // Back to the ground state, forgetting any partial sequence or character.
    void reset();

    // Bytes the parser holds on the heap (a string body being collected).
    std::size_t memoryUsage() const { return static_cast<std::size_t>(m_body.capacity()); }

    enum State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        OtherString,
        // ESC seen inside a string: ST if a backslash follows.
        StringEscape,
        StateCount,
    };

private:
    static constexpr std::int32_t maximumParameterValue = 65535;

    static const unsigned char* printableEnd(const unsigned char* p, const unsigned char* end);
    template <typename H>
    const unsigned char* wholeControlSequence(const unsigned char* p, const unsigned char* end, H& handler);
    const unsigned char* parseStep(const unsigned char* p, const unsigned char* end, Handler& handler);
    void decodeUtf8(unsigned char byte, Handler& handler);
    void step(unsigned char byte, Handler& handler);
    void clearSequence()
    {
        m_sequence.count = 0;
        m_sequence.subParameters = 0;
        m_sequence.overflowed = false;
        m_sequence.leader = 0;
        m_sequence.intermediateCount = 0;
        m_sequence.final = 0;
    }
    void collect(unsigned char byte);
    // Digits of the current parameter, a whole run of them at a time when it can.
    void addParameterDigits(const unsigned char* first, const unsigned char* last);
    void nextParameter(bool sub);
    void startString(State state, StringKind kind);
    void putString(unsigned char byte);
    void finishString(bool bell, Handler& handler);
    void discardBody();

    State m_state = Ground;
    // The string state an ESC interrupted (for StringEscape).
    State m_stringState = Ground;
    StringKind m_stringKind = StringKind::Osc;
    Sequence m_sequence;
    QByteArray m_body;
    bool m_bodyOverflowed = false;

    // UTF-8 decoding in the ground state.
    char32_t m_codepoint = 0;
    int m_utf8Needed = 0;
    unsigned char m_utf8Lower = 0x80;
    unsigned char m_utf8Upper = 0xBF;
};

template <typename H>
void TerminalParser::parseWith(const char* data, std::size_t size, H& handler)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    while (p < end) {
        if (m_state == Ground && m_utf8Needed == 0) {
            // Text and controls between sequences, what most output is.
            const unsigned char byte = *p;
            if (byte >= 0x20 && byte < 0x7F) {
                const unsigned char* const run = p;
                p = printableEnd(p + 1, end);
                handler.printAscii(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
                continue;
            }
            if (byte < 0x20) {
                ++p;
                if (byte == '\r' && p < end && *p == '\n') {
                    // The end of a line as most output reaches the terminal: both controls in
                    // one step.
                    ++p;
                    handler.execute('\r');
                    handler.execute('\n');
                    continue;
                }
                if (byte == 0x1B) {
                    clearSequence();
                    m_state = Escape;
                    if (p < end && *p == '[') {
                        // Most escapes start a control sequence: straight to its parameters.
                        m_state = CsiEntry;
                        ++p;
                        p = wholeControlSequence(p, end, handler);
                    }
                } else if (byte != 0x18 && byte != 0x1A) {
                    handler.execute(byte);
                }
                continue;
            }
        }
        p = parseStep(p, end, handler);
    }
}

// The end of the run of printable ASCII (0x20..0x7E) that starts at `p`: most output is such
// runs, so they are measured sixteen bytes at a time where the processor can.
inline const unsigned char* TerminalParser::printableEnd(const unsigned char* p, const unsigned char* const end)
{
#if defined(__SSE2__)
    const __m128i beforeSpace = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Compared as signed bytes, 0x80 and above are negative: "after 0x1F" is 0x20..0x7F.
        const __m128i printable = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmpgt_epi8(bytes, beforeSpace));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu;
        if (others != 0)
            return p + __builtin_ctz(others);
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x7F)
        ++p;
    return p;
}

// A control sequence whose parameters follow ESC [ at `p`: when the whole of it is there and it
// has nothing but an optional private marker, numbers and semicolons before its final byte (what
// nearly every sequence a program sends is), it is parsed and dispatched in one go and the
// position after it returned. Anything else returns `p` unchanged for the state machine to take
// byte by byte, with the sequence as the escape left it.
template <typename H>
[[gnu::always_inline]] inline const unsigned char* TerminalParser::wholeControlSequence(const unsigned char* const p, const unsigned char* const end, H& handler)
{
    const unsigned char* q = p;
    if (q < end && *q >= '<' && *q <= '?')
        m_sequence.leader = static_cast<char>(*q++);
    int count = 0;
    while (q < end) {
        // One parameter: its digits, then a semicolon or the final byte. Values are capped only
        // when they pass the cap, which keeps the check off the chain of digits.
        std::int32_t value = -1;
        if (*q >= '0' && *q <= '9') {
            value = *q++ - '0';
            while (q < end && *q >= '0' && *q <= '9') {
                value = value * 10 + (*q++ - '0');
                if (value > maximumParameterValue) [[unlikely]]
                    value = maximumParameterValue;
            }
            if (q == end)
                break;
        }
        const unsigned char byte = *q;
        if (byte == ';') {
            if (count + 1 >= maximumParameters)
                break;
            m_sequence.parameters[static_cast<std::size_t>(count++)] = value;
            ++q;
            continue;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            // A semicolon before the final byte leaves one more, empty, parameter.
            if (value >= 0 || count > 0)
                m_sequence.parameters[static_cast<std::size_t>(count++)] = value;
            m_sequence.count = count;
            m_sequence.final = static_cast<char>(byte);
            m_state = Ground;
            handler.controlSequence(m_sequence);
            return q + 1;
        }
        break;
    }
    clearSequence();
    return p;
}
