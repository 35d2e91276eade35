#pragma once

#include "Platform/Terminal/TerminalBuffer.h"
#include "Platform/Terminal/TerminalDamage.h"
#include "Platform/Terminal/TerminalImageStore.h"
#include "Platform/Terminal/TerminalPalette.h"
#include "Platform/Terminal/TerminalParser.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TerminalEmulatorListener;

// Keys that are not plain characters.
enum class TerminalKey {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    // The middle key of the numeric keypad without Num Lock.
    Begin,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // Keys that xterm's encoding has no bytes for: only the kitty keyboard protocol reports them.
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
    PrintScreen, Pause, Menu,
    // The lock and modifier keys themselves, reported only when a program asks for every key.
    CapsLock, ScrollLock, NumLock,
    LeftShift, LeftControl, LeftAlt, LeftSuper, LeftHyper, LeftMeta,
    RightShift, RightControl, RightAlt, RightSuper, RightHyper, RightMeta,
    IsoLevel3Shift, IsoLevel5Shift,
};

// Modifier bits of a key or mouse event. Super (the desktop's logo key) reaches programs only
// through the kitty keyboard protocol; xterm's encodings and mouse reports ignore it.
namespace TerminalModifier {
enum : int { None = 0, Shift = 1, Alt = 2, Control = 4, Super = 8 };
}

// What happened to a key. Programs that ask for it (kitty keyboard protocol, flag 2) learn of
// repeats and releases; for the others a repeat is another press and a release is nothing.
enum class TerminalKeyEventType { Press, Repeat, Release };

// One key event as the kitty keyboard protocol can report it.
struct TerminalKeyEvent {
    // A key that is not a character; when absent, `character` names the key.
    std::optional<TerminalKey> key;
    // The character key: its code point without Shift where that is known (a letter in lower
    // case with Shift among the modifiers); an upper-case ASCII letter counts as Shift held.
    char32_t character = 0;
    int modifiers = TerminalModifier::None;
    TerminalKeyEventType type = TerminalKeyEventType::Press;
    // The character the same physical key gives in the standard (US) PC layout, when that is
    // known and differs from `character` (0 otherwise): the kitty protocol's base layout key.
    char32_t baseLayoutKey = 0;
    // The text the key typed (empty when it typed none or only control characters): what a
    // character key sends in xterm's encoding, and the associated text of the kitty protocol.
    QString text;
    // The key is on the numeric keypad (Enter, the digits, the operators, the arrows and the
    // other keys of the keypad). xterm's encoding sends what the main keyboard's key sends; the
    // kitty protocol gives the keypad's keys codes of their own.
    bool keypad = false;
};

// A pointer position in pixels from the top-left corner of the text area.
struct TerminalPixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TerminalPixelPoint&, const TerminalPixelPoint&) = default;
};

enum class TerminalMouseTracking { None, Click, Drag, Motion };
// How positions are reported: X10's bytes (Default), UTF-8 (1005), SGR (1006), urxvt (1015) or
// SGR with pixels instead of cells (1016).
enum class TerminalMouseEncoding { Default, Utf8, Sgr, Urxvt, SgrPixels };
enum class TerminalCursorShape { Block, Underline, Bar };

// The terminal screen model: a VT/xterm emulator for one program's output.
//
// A TerminalParser splits the stream into text, controls and sequences; this class carries them
// out on its two screens (a TerminalBuffer for the primary screen with its history and one for
// the alternate screen) and keeps the cursor, the pen, the margins and the modes. OSC bodies
// reach the listener whole, after the emulator handled the ones it knows.
//
// The model records damage as it goes; the view takes it with takeDamage() once per frame.
// It has no notion of a viewport: scrolling back, selection and search positions are the
// view's, expressed in the coordinate types of TerminalCoordinates.h.
//
// Not thread-safe: one thread (the main thread) feeds and reads it.
class TerminalEmulator final : private TerminalParser::Handler {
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
    // A key event in the encoding the program asked for: xterm's, or the kitty keyboard
    // protocol's (keyboardFlags()). Empty when the program is not to hear of it (a release
    // nobody asked for, a key without bytes in xterm's encoding).
    QByteArray keyEventInput(const TerminalKeyEvent& event);
    // Shorthands for a press (or another event type) of a key or a character key.
    QByteArray keyInput(TerminalKey key, int modifiers, TerminalKeyEventType type = TerminalKeyEventType::Press);
    QByteArray characterInput(char32_t character, int modifiers, TerminalKeyEventType type = TerminalKeyEventType::Press);
    // Newlines become CR; bracketed when the program asked for it (and then the text cannot
    // end the bracket early).
    QByteArray pasteInput(const QString& text);
    // A mouse button (1 left, 2 middle, 3 right, 4/5 wheel up/down) pressed or released at a
    // cell. Empty unless the program turned mouse tracking on. `pixel` is the pointer in the
    // text area, reported in the SGR-pixel encoding (1016); without it the report names the
    // top-left pixel of the cell.
    QByteArray mouseButtonInput(int button, bool pressed, ScreenPoint cell, int modifiers,
                                std::optional<TerminalPixelPoint> pixel = std::nullopt);
    // Pointer motion; reported only in the drag (with a button held) or motion modes, and only
    // when the position reported (a cell, or a pixel in 1016) differs from the last report.
    QByteArray mouseMoveInput(ScreenPoint cell, int modifiers, std::optional<TerminalPixelPoint> pixel = std::nullopt);
    // Focus in or out, reported when the program asked for focus events.
    QByteArray focusInput(bool focused);

    // --- Keyboard protocol ---
    // The kitty keyboard protocol's enhancement flags the program asked for (0: the classic
    // xterm encoding): 1 disambiguates the keys whose xterm bytes are ambiguous, 2 reports
    // repeats and releases, 4 adds the shifted key, 8 sends every key (modifier keys included)
    // as an escape code, 16 adds the text a key typed. The base-layout key of flag 4 is never
    // sent: the key events carry no layout-independent key.
    int keyboardFlags() const { return m_keyboardFlags[isAlternateScreenActive() ? 1 : 0].back(); }
    static constexpr int maximumKeyboardFlagsStack = 16;
    static constexpr int knownKeyboardFlags = 31;

    // --- Images (kitty graphics protocol) ---
    const TerminalImageStore& images() const { return m_images; }
    // The size of a cell in pixels, for the cells an image covers and the size reports
    // (CSI 14 t, CSI 16 t); the view sets it.
    void setCellPixelSize(int width, int height)
    {
        m_cellPixelWidth = std::max(width, 1);
        m_cellPixelHeight = std::max(height, 1);
    }
    int cellPixelWidth() const { return m_cellPixelWidth; }
    int cellPixelHeight() const { return m_cellPixelHeight; }

    // --- Reports ---
    // The terminal type the sessions run with (their TERM), which capability queries
    // (XTGETTCAP) answer for.
    static constexpr const char* terminalType = "xterm-256color";

    // --- Clipboard (OSC 52) ---
    // Whether a program may put text on the clipboard; off unless the user turned it on. A
    // reset by the program leaves it as it is.
    bool isClipboardWriteAllowed() const { return m_clipboardWriteAllowed; }
    void setClipboardWriteAllowed(bool allowed) { m_clipboardWriteAllowed = allowed; }
    // Larger texts are ignored whole (bytes of UTF-8, after base64 decoding).
    static constexpr qsizetype maximumClipboardText = 1 << 20;

    // --- Hyperlinks (OSC 8) ---
    // The address of a link cells refer to (TerminalCellStyle::hyperlink); empty once the link
    // was dropped to keep the table bounded. The address is the program's, unchecked: whoever
    // opens it must check its scheme.
    QByteArray hyperlink(std::uint32_t id) const;
    static constexpr int maximumHyperlinks = 1024;
    static constexpr int maximumHyperlinkLength = 4096;

    // Bytes held by both screens (images are counted apart: images().memoryUsage(), bounded by
    // TerminalImageStore::maximumBytes).
    std::size_t memoryUsage() const;

private:
    // The parser calls the Handler functions below directly (TerminalParser::parseWith()).
    friend class TerminalParser;

    void carryPendingWrap();

    // TerminalParser::Handler
    void printAscii(const char* text, std::size_t size) override;
    void printCharacter(char32_t character) override;
    const unsigned char* printUtf8(const unsigned char* p, const unsigned char* end) override;
    void execute(unsigned char control) override;
    void escapeSequence(const TerminalParser::Sequence& sequence) override;
    void controlSequence(const TerminalParser::Sequence& sequence) override;
    void deviceControlString(const TerminalParser::Sequence& header, const QByteArray& body) override;
    void string(TerminalParser::StringKind kind, const QByteArray& body, bool bell) override;

    // The cursor as DECSC saves it.
    struct SavedCursor {
        ScreenPoint at;
        bool pendingWrap = false;
        TerminalCell pen;
        TerminalCellStyle penStyle;
        bool originMode = false;
        std::array<char, 4> charsets{{'B', 'B', 'B', 'B'}};
        int shiftedSet = 0;
    };

    // Text.
    void printAsciiSlowly(const char* text, std::size_t size);
    void executeOther(unsigned char control);
    void printGlyph(char32_t character, int width);
    void combineWithPrevious(char32_t mark);
    char32_t translate(char32_t character);
    TerminalLine& lineForWriting(int row);
    void wrapToNextLine();
    void repeatLastCharacter(int count);

    // Cursor movement and scrolling.
    void setCursor(int row, int column);
    void moveCursorTo(int row, int column); // origin-relative when origin mode is on
    void lineFeed();
    void reverseIndex();
    void carriageReturn();
    void backspace();
    void tab(int count);
    void scrollRegionUp(int count, bool intoHistory = true);
    void scrollRegionDown(int count);
    bool cursorInsideMargins() const;
    bool cursorInsideLeftRightMargins() const { return m_cursor.column >= m_left && m_cursor.column <= m_right; }
    int leftEdge() const;
    int rightEdge() const; // exclusive
    // The cursor after text that ends before column `after`: there, or on the last column with
    // a wrap pending when the text reached the right edge.
    void placeCursorAfterText(int after, int right)
    {
        if (after >= right) {
            m_cursor.column = right - 1;
            m_pendingWrap = true;
        } else {
            m_cursor.column = after;
        }
    }

    // Editing.
    void eraseInDisplay(int mode);
    void eraseInLine(int mode);
    void insertCharacters(int count);
    void deleteCharacters(int count);
    void eraseCharacters(int count);
    void insertLines(int count);
    void deleteLines(int count);
    void fillWithE();

    // Modes and state.
    void setMode(int mode, bool privateMode, bool set);
    int modeState(int mode, bool privateMode) const;
    void selectGraphicRendition(const TerminalParser::Sequence& sequence);
    bool selectCommonRendition(const TerminalParser::Sequence& sequence);
    int parseExtendedColor(const TerminalParser::Sequence& sequence, int index, TerminalColor& color) const;
    void setMargins(int top, int bottom);
    // To be called whenever the margins or the size change.
    void noteMargins()
    {
        m_wholeScreenMargins = m_top == 0 && m_bottom == m_rows - 1 && m_left == 0 && m_right == m_columns - 1;
    }
    void setLeftRightMargins(int left, int right);
    void resetMargins();
    void saveCursor();
    void restoreCursor();
    void setAlternateScreen(bool active, bool clear);
    void softReset();
    void fullReset();
    void resetTabStops();
    void setCursorStyle(int style);
    void setMouseTracking(TerminalMouseTracking tracking);
    void setMouseEncoding(TerminalMouseEncoding encoding);
    void clampSavedCursors();

    // Answers and OSC.
    void reply(const QByteArray& bytes);
    void deviceStatusReport(const TerminalParser::Sequence& sequence);
    void otherControlSequence(const TerminalParser::Sequence& sequence);
    void privateControlSequence(const TerminalParser::Sequence& sequence);
    void windowReport(const TerminalParser::Sequence& sequence);
    void saveModes(const TerminalParser::Sequence& sequence);
    void restoreModes(const TerminalParser::Sequence& sequence);
    void answerCapabilityQuery(const QByteArray& body);
    std::optional<QByteArray> capability(const QByteArray& name) const;
    bool widenForEmojiPresentation(TerminalLine& line, int column);
    void operatingSystemCommand(const QByteArray& body, bool bell);
    void answerColorQuery(int code, const QByteArray& parameters, bool bell);
    void setColors(int code, const QByteArray& parameters);
    QByteArray graphicRendition() const;
    QByteArray mouseReport(int button, bool pressed, bool motion, ScreenPoint cell, int modifiers,
                           std::optional<TerminalPixelPoint> pixel);
    // The position a report names: the cell, or in SGR-pixel mode the pixel (both 0-based).
    TerminalPixelPoint reportedMousePosition(ScreenPoint cell, std::optional<TerminalPixelPoint> pixel) const;

    // Damage.
    void damageRows(int first, int last);
    void damageAll();
    void noteCursorDamage();
    void forgetCachedRow() { m_cachedRow = -1; }

    TerminalParser m_parser;
    TerminalEmulatorListener* m_listener = nullptr;

    TerminalLineId m_nextLineId = 1;
    std::unique_ptr<TerminalBuffer> m_primary;
    std::unique_ptr<TerminalBuffer> m_alternate;
    TerminalBuffer* m_active = nullptr;
    int m_columns;
    int m_rows;

    TerminalCell m_pen;
    // The rarer parts of the pen, written beside the cells (TerminalLine::setStyle()).
    TerminalCellStyle m_penStyle;
    TerminalPalette m_palette;
    struct Hyperlink {
        std::uint32_t id;
        QByteArray key; // the program's id parameter and the address
        QByteArray address;
    };
    std::deque<Hyperlink> m_hyperlinks;
    std::uint32_t m_nextHyperlinkId = 1;
    void startHyperlink(const QByteArray& payload);
    ScreenPoint m_cursor;
    // The cursor is on the last column after writing there; the next character wraps first.
    bool m_pendingWrap = false;
    SavedCursor m_saved[2]; // primary, alternate
    int m_top = 0;
    int m_bottom = 0; // inclusive
    int m_left = 0;
    int m_right = 0; // inclusive
    // The margins are the edges of the screen (no scrolling region, no left and right margins):
    // a line feed on the last row then scrolls the whole screen into the history.
    bool m_wholeScreenMargins = true;
    std::vector<std::uint8_t> m_tabStops;
    std::array<char, 4> m_charsets{{'B', 'B', 'B', 'B'}};
    int m_shiftedSet = 0;  // the set invoked into GL (SI/SO)
    int m_singleShift = -1; // SS2/SS3 for the next character
    char32_t m_lastPrinted = 0;
    int m_lastPrintedWidth = 0;

    bool m_cursorVisible = true;
    bool m_cursorBlinking = false;
    TerminalCursorShape m_cursorShape = TerminalCursorShape::Block;
    TerminalMouseTracking m_mouseTracking = TerminalMouseTracking::None;
    TerminalMouseEncoding m_mouseEncoding = TerminalMouseEncoding::Default;
    bool m_x10Mouse = false;
    int m_mouseButtonsDown = 0; // bit per button 1..3
    // Where the last report put the pointer, so that motion within it is not reported again.
    std::optional<TerminalPixelPoint> m_lastMousePosition;
    bool m_focusEvents = false;
    bool m_bracketedPaste = false;
    bool m_applicationCursorKeys = false;
    bool m_applicationKeypad = false;
    bool m_reverseVideo = false;
    bool m_originMode = false;
    bool m_autoWrap = true;
    bool m_insertMode = false;
    bool m_newLineMode = false;
    bool m_leftRightMarginMode = false;
    bool m_synchronizedOutput = false;
    bool m_alternateScrollMode = false;
    // Private modes saved by XTSAVE (CSI ? Pm s) for XTRESTORE (CSI ? Pm r): only modes this
    // terminal knows, so the map stays small.
    std::map<int, bool> m_savedModes;
    bool m_clipboardWriteAllowed = false;
    TerminalImageStore m_images;
    int m_cellPixelWidth = 8;
    int m_cellPixelHeight = 16;
    void graphicsCommand(const QByteArray& body);
    void sixelImage(const QByteArray& data);
    TerminalImageStore::Context imageContext() const;
    void textOverImages(int row, int first, int end);
    // One stack per screen; the last entry is in effect.
    std::vector<int> m_keyboardFlags[2] = {{0}, {0}};
    void keyboardProtocol(const TerminalParser::Sequence& sequence);
    QByteArray legacyKeyInput(TerminalKey key, int modifiers) const;
    QByteArray legacyCharacterInput(const TerminalKeyEvent& event) const;
    QByteArray kittyKey(int code, int modifiers, char final, TerminalKeyEventType type, char32_t shifted = 0,
                        const QString& text = {}, char32_t baseLayoutKey = 0) const;
    void writeClipboard(const QByteArray& payload);
    QString m_title;

    TerminalDamage m_damage;
    bool m_hasDamage = false;
    ScreenPoint m_shownCursor;
    bool m_shownCursorVisible = true;

    // The line of the row last written to, so that printing along a row skips the ring lookup
    // and the damage mark. Cleared whenever lines move and when the damage is taken.
    int m_cachedRow = -1;
    TerminalLine* m_cachedLine = nullptr;
};
