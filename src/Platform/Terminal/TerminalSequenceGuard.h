#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The last line of defence between the program's output and libvterm 0.1.4, whose parser and
// state trust the stream in ways a hostile program can exploit.
//
// The guard parses the stream the way a VT500-series terminal does and hands on only whole,
// well-formed units: runs of text and C0 controls, complete escape sequences, CSI sequences
// it has checked, and the few DCS strings libvterm handles (the status requests it answers);
// other DCS strings are skipped. So the parser behind it always starts
// from its ground state, and:
//
// - A CSI never has more than maximumParameters parameter slots (';' and ':' both open a
//   slot): an SGR with more is carried out as several shorter, equivalent SGRs, cut only
//   between attributes (a colour such as 38;2;R;G;B stays whole); any other over-long CSI,
//   and one whose text exceeds maximumSequenceBytes, is dropped.
// - REP (CSI Pn b) is carried out here, as xterm does: it repeats the last printed character
//   only when that character takes at least one cell, and never more often than there are
//   cells left on the screen. The parser behind never sees REP.
// - C0 controls inside an escape sequence are carried out where they stand, as before, but
//   are handed on ahead of the sequence, so an ESC followed by a control, NUL, DEL or a high
//   byte cannot turn what follows into a different sequence unnoticed. Every way of
//   restoring a saved cursor (ESC 8, CSI u, leaving the alternate screen) is reported to the
//   host once it has been handed on, so the host can put the cursor back on the screen.
// - SOS, PM and APC strings, and OSC strings that arrive here, are skipped whole.
//
// Not thread-safe; one emulator owns one guard.
class TerminalSequenceGuard {
public:
    // The parameter slots of libvterm 0.1.4's CSI parser.
    static constexpr int maximumParameters = 16;
    // Parameter and intermediate bytes of one CSI, and the body of one DCS string.
    static constexpr std::size_t maximumSequenceBytes = 1024;
    // Code points of one printed cell (a base character and its combining marks).
    static constexpr int maximumCellCodepoints = 6;

    class Host {
    public:
        virtual ~Host() = default;
        // Checked bytes for the emulator, in stream order.
        virtual void guardedBytes(const char* data, std::size_t size) = 0;
        // The cells from the cursor to the end of the screen, the cursor's cell included.
        virtual int cellsLeftOnScreen() const = 0;
        // A sequence that restores a saved cursor was just handed on.
        virtual void guardedCursorRestored() = 0;
    };

    void feed(const char* data, std::size_t size, Host& host);

    // The emulator reports every cell it prints: the code points (zero-terminated, or
    // maximumCellCodepoints long) and the width in cells.
    void notePrinted(const std::uint32_t* codepoints, int width)
    {
        int count = 0;
        while (count < maximumCellCodepoints && codepoints[count] != 0) {
            m_lastPrinted[count] = codepoints[count];
            ++count;
        }
        m_lastPrintedCount = count;
        m_lastPrintedWidth = width;
    }
    // After a reset nothing counts as printed.
    void forgetPrinted() { m_lastPrintedCount = 0; }

private:
    enum class State { Ground, Escape, Csi, Dcs, DcsEscape, IgnoredString, IgnoredStringEscape };

    // Checked output is collected and handed on in one piece per feed (libvterm's cost is per
    // write), and before anything that needs the emulator up to date.
    void emit(const char* data, std::size_t size);
    void flush(Host& host);
    void enterEscape();
    void escapeFinal(unsigned char final, Host& host);
    void csiFinal(unsigned char final, Host& host);
    void emitSplitSgr();
    void emitRepeat(Host& host);

    static constexpr std::size_t pendingLimit = 64 * 1024;

    State m_state = State::Ground;
    std::string m_pending;
    // Intermediate bytes of the escape sequence being parsed (its ESC is held back).
    std::string m_intermediates;
    // The CSI being parsed (parameters and intermediates, without ESC [ and the final byte),
    // or the DCS body being collected.
    std::string m_sequence;
    int m_separators = 0;
    bool m_sawIntermediate = false;
    bool m_invalid = false;
    bool m_overflow = false;

    std::uint32_t m_lastPrinted[maximumCellCodepoints] = {};
    int m_lastPrintedCount = 0;
    int m_lastPrintedWidth = 0;
};
