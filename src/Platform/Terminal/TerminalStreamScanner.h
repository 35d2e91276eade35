#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <vector>

// Watches the program's output on its way to libvterm and takes out what libvterm 0.1.4 gets
// wrong or does not report.
//
// - OSC sequences (ESC ] ... BEL or ESC \) are collected here, whole, however the output was
//   split into reads, and handed to the sink; their bytes never reach libvterm (which loses
//   the first part of an OSC split across two writes). Bodies up to maximumOscBody bytes are
//   delivered; a longer one is dropped up to its terminator. CAN or SUB abort a body, and an
//   ESC followed by anything but "\" ends it unfinished and starts a new escape sequence (so
//   ESC ] inside a body starts a new OSC).
// - APC, PM and SOS strings (ESC _, ESC ^, ESC X ... ESC \), which libvterm 0.1.4 prints as
//   text, are taken out whole, ended like OSC bodies.
// - DECSTR (CSI ! p) and RIS (ESC c) are taken out and reported, for the sink to carry out
//   itself (libvterm 0.1.4 ignores most of DECSTR and keeps the keyboard and mouse modes
//   across RIS).
// - CSI 3 J (clear scrollback, ignored by libvterm 0.1.4), DEC private mode changes
//   (CSI ? Pm h / l, for modes libvterm keeps to itself) and the sequences that set margins or
//   restore a saved cursor (CSI r, CSI s, CSI u, ESC 8; libvterm 0.1.4 accepts margins and
//   saved positions outside the screen) are reported right after their bytes were forwarded,
//   before anything that follows them.
//
// Everything else is forwarded in as few pieces as possible: outside an escape sequence the
// scanner only searches for ESC. An escape sequence left unfinished at the end of a read is
// held back (at most maximumHeldBytes) until it completes, so libvterm never sees half of a
// sequence that is taken out.
class TerminalStreamScanner {
public:
    static constexpr std::size_t maximumOscBody = 8192;
    static constexpr std::size_t maximumHeldBytes = 256;

    enum class OscTerminator { Bell, StringTerminator };

    class Sink {
    public:
        virtual ~Sink() = default;
        // Bytes for the emulator, in stream order.
        virtual void forward(const char* data, std::size_t size) = 0;
        // A complete OSC body, without ESC ] and the terminator.
        virtual void oscSequence(const QByteArray& body, OscTerminator terminator) = 0;
        // CSI ? Pm h (set) or l (reset), once per mode number, after the sequence was forwarded.
        virtual void privateModeChanged(int mode, bool set) = 0;
        // CSI 3 J, after it was forwarded.
        virtual void clearScrollbackRequested() = 0;
        // CSI Pm r, CSI Pm s, CSI u (`final` 'r', 's', 'u', with their parameters) and ESC 8
        // (`final` '8'), after they were forwarded.
        virtual void cursorSequenceForwarded(char final, const std::vector<int>& parameters) = 0;
        // DECSTR; its bytes were not forwarded.
        virtual void softResetRequested() = 0;
        // RIS; its bytes were not forwarded.
        virtual void fullResetRequested() = 0;
    };

    void scan(const char* data, std::size_t size, Sink& sink);

private:
    enum class State { Ground, Escape, Csi, CsiPassThrough, Osc, OscEscape };

    void beginCsi();

    State m_state = State::Ground;
    // Bytes of an escape sequence begun in an earlier read and not yet forwarded.
    std::string m_held;
    // The OSC body being collected.
    QByteArray m_body;
    bool m_discardBody = false;
    // The string being skipped is an APC, PM or SOS string, not an OSC.
    bool m_ignoredString = false;
    // The CSI being parsed: leader ('?', '>', ...), last intermediate, parameter text.
    char m_leader = 0;
    char m_intermediate = 0;
    std::string m_parameters;
    bool m_parametersOverflowed = false;
};
