#pragma once

#include "Platform/Terminal/TerminalBuffer.h"
#include "Platform/Terminal/TerminalDamage.h"
#include "Platform/Terminal/TerminalPalette.h"
#include "Platform/Terminal/TerminalSequenceGuard.h"
#include "Platform/Terminal/TerminalStreamScanner.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>
#include <optional>

class TerminalEmulatorListener;
struct VTerm;
struct VTermState;

// Keys that are not plain characters.
enum class TerminalKey {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Modifier bits of a key or mouse event (the values libvterm uses).
namespace TerminalModifier {
enum : int { None = 0, Shift = 1, Alt = 2, Control = 4 };
}

enum class TerminalMouseTracking { None, Click, Drag, Motion };
enum class TerminalMouseEncoding { Default, Utf8, Sgr, Urxvt };
enum class TerminalCursorShape { Block, Underline, Bar };

// The terminal screen model: a VT/xterm emulator for one program's output.
//
// libvterm is used at its state layer only: it parses the stream and keeps the modes, the pen
// and the cursor, and reports each change of the screen through callbacks that this class
// applies to its own screens (a TerminalBuffer for the primary screen with its history and one
// for the alternate screen). A TerminalStreamScanner in front of libvterm handles OSC sequences
// and the sequences libvterm 0.1.4 gets wrong.
//
// The model records damage as it goes; the view takes it with takeDamage() once per frame.
// It has no notion of a viewport: scrolling back, selection and search positions are the
// view's, expressed in the coordinate types of TerminalCoordinates.h.
//
// Not thread-safe: one thread (the main thread) feeds and reads it.
class TerminalEmulator final : private TerminalStreamScanner::Sink, private TerminalSequenceGuard::Host {
public:
    static constexpr int defaultHistoryLimit = 10000;

    explicit TerminalEmulator(int columns = 80, int rows = 24, int historyLimit = defaultHistoryLimit);
    ~TerminalEmulator() override;
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // The listener is not owned; pass nullptr to detach.
    void setListener(TerminalEmulatorListener* listener) { m_listener = listener; }

    // --- Output of the program ---
    void feed(const char* data, std::size_t size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    // --- Size and history ---
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    void resize(int columns, int rows);
    int historyLimit() const { return m_primary->historyLimit(); }
    void setHistoryLimit(int lines);
    void clearHistory();

    // --- Screens ---
    bool isAlternateScreenActive() const { return m_active == m_alternate.get(); }
    // The screen shown: the alternate screen while it is active, else the primary screen.
    const TerminalBuffer& activeBuffer() const { return *m_active; }
    const TerminalBuffer& primaryBuffer() const { return *m_primary; }

    // The line objects of the active screen, by screen row (row < rows()).
    const TerminalLine& screenLine(int row) const { return m_active->screenLine(row); }
    TerminalLineId lineIdAtScreenRow(int row) const { return m_active->screenLine(row).id(); }
    std::optional<int> screenRowOfLine(TerminalLineId id) const { return m_active->screenRowOf(id); }
    // False once the line has been discarded (dropped from the history, blanked by a region
    // scroll, or on the other screen).
    bool lineExists(TerminalLineId id) const { return m_active->contains(id); }

    // The text of the active buffer between two positions, end exclusive. Lines are joined with
    // "\n" except where a line wraps into the next; trailing blanks of a line are dropped.
    QString textBetween(BufferPoint start, BufferPoint end) const;
    // Every line of the active buffer (history and screen), trailing blanks removed, each
    // followed by "\n" except the last.
    QString bufferText() const;

    // --- Cursor and modes ---
    ScreenPoint cursorPosition() const { return m_cursor; }
    bool isCursorVisible() const { return m_cursorVisible; }
    bool isCursorBlinking() const { return m_cursorBlinking; }
    TerminalCursorShape cursorShape() const { return m_cursorShape; }
    TerminalMouseTracking mouseTracking() const { return m_mouseTracking; }
    TerminalMouseEncoding mouseEncoding() const { return m_mouseEncoding; }
    bool isBracketedPasteEnabled() const { return m_bracketedPaste; }
    bool isApplicationCursorKeys() const { return m_applicationCursorKeys; }
    // Mode 2026: the program is drawing a frame and asks that nothing be shown until it is done.
    bool isSynchronizedOutput() const { return m_synchronizedOutput; }
    // DECSCNM: the program asked for the default colours to be swapped.
    bool isReverseVideo() const { return m_reverseVideo; }
    QString title() const { return m_title; }

    // --- Colours ---
    TerminalPalette& palette() { return m_palette; }
    const TerminalPalette& palette() const { return m_palette; }

    // --- Damage ---
    // Returns what changed since the last call and starts a new record.
    TerminalDamage takeDamage();
    bool hasDamage() const { return m_hasDamage; }

    // --- Input: bytes to send to the program, in xterm's encoding ---
    QByteArray keyInput(TerminalKey key, int modifiers);
    QByteArray characterInput(char32_t character, int modifiers);
    // Newlines become CR; bracketed when the program asked for it (and then the text cannot
    // end the bracket early).
    QByteArray pasteInput(const QString& text);
    // A mouse button (1 left, 2 middle, 3 right, 4/5 wheel up/down) pressed or released at a
    // cell. Empty unless the program turned mouse tracking on.
    QByteArray mouseButtonInput(int button, bool pressed, ScreenPoint cell, int modifiers);
    // Pointer motion; reported only in the drag (with a button held) or motion modes.
    QByteArray mouseMoveInput(ScreenPoint cell, int modifiers);
    // Focus in or out, reported when the program asked for focus events.
    QByteArray focusInput(bool focused);

    // Bytes held by both screens.
    std::size_t memoryUsage() const;

private:
    friend struct TerminalEmulatorCallbacks;

    // TerminalStreamScanner::Sink
    void forward(const char* data, std::size_t size) override;
    void oscSequence(const QByteArray& body, TerminalStreamScanner::OscTerminator terminator) override;
    void privateModeChanged(int mode, bool set) override;
    void clearScrollbackRequested() override;
    void cursorSequenceForwarded(char final, const std::vector<int>& parameters) override;
    void softResetRequested() override;
    void fullResetRequested() override;

    // TerminalSequenceGuard::Host: what reaches libvterm passes the guard first.
    void guardedBytes(const char* data, std::size_t size) override;
    int cellsLeftOnScreen() const override;
    void guardedCursorRestored() override { keepCursorOnScreen(); }

    void writeToVterm(const char* data, std::size_t size);
    void writeToVterm(const char* text) { writeToVterm(text, std::strlen(text)); }
    template <typename Function>
    QByteArray captureOutput(Function&& function);
    void reply(const QByteArray& bytes);
    void answerColorQuery(int code, const QByteArray& parameters, TerminalStreamScanner::OscTerminator terminator);
    void setAlternateScreen(bool active);
    void damageRows(int first, int last);
    void damageAll();
    void setMouseEncoding(TerminalMouseEncoding encoding);
    void resetMargins();
    void keepCursorOnScreen();

    // libvterm callbacks.
    void putGlyph(const char32_t* codepoints, int count, int width, ScreenPoint at);
    void moveCursor(ScreenPoint to, bool visible);
    void scrollRect(int top, int bottom, int left, int right, int down, int rightward);
    void eraseRect(int top, int bottom, int left, int right);
    void initPen();
    void setPenAttribute(int attribute, const void* value);
    void setTermProperty(int property, const void* value);
    int resizeScreens(int rows, int columns);

    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    TerminalStreamScanner m_scanner;
    TerminalSequenceGuard m_guard;
    TerminalEmulatorListener* m_listener = nullptr;

    TerminalLineId m_nextLineId = 1;
    std::unique_ptr<TerminalBuffer> m_primary;
    std::unique_ptr<TerminalBuffer> m_alternate;
    TerminalBuffer* m_active = nullptr;
    int m_columns;
    int m_rows;

    TerminalCell m_pen;
    TerminalPalette m_palette;
    ScreenPoint m_cursor;
    ScreenPoint m_primaryCursor;
    bool m_cursorVisible = true;
    bool m_cursorBlinking = false;
    TerminalCursorShape m_cursorShape = TerminalCursorShape::Block;
    TerminalMouseTracking m_mouseTracking = TerminalMouseTracking::None;
    TerminalMouseEncoding m_mouseEncoding = TerminalMouseEncoding::Default;
    bool m_bracketedPaste = false;
    bool m_applicationCursorKeys = false;
    bool m_reverseVideo = false;
    bool m_vtermAlternateScreen = false;
    bool m_leftRightMarginMode = false;
    bool m_synchronizedOutput = false;
    QString m_title;

    // The line whose last column was just written: if the next character goes to column 0 of
    // the row below it without any cursor movement in between, the text wrapped.
    TerminalLineId m_wrapCandidate = 0;

    TerminalDamage m_damage;
    bool m_hasDamage = false;

    // The line of the row last written to, so that printing along a row skips the ring lookup.
    // Cleared whenever lines move (scrolls, resizes, screen switches, history changes).
    int m_cachedRow = -1;
    TerminalLine* m_cachedLine = nullptr;
    void forgetCachedRow() { m_cachedRow = -1; }

    // Output of libvterm is captured while encoding input; otherwise it is a reply.
    QByteArray* m_capture = nullptr;

    // The start of a UTF-8 sequence cut off at the end of the last forwarded run, held until
    // the rest arrives: libvterm 0.1.4 turns a sequence split across two writes into two
    // replacement characters when text came before it in the first write.
    char m_utf8Tail[4] = {};
    int m_utf8TailLength = 0;
};
