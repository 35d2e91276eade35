#pragma once

#include <QChar>
#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>

// The one table of the application's key chords, used by the menus, the toolbar's help texts,
// the shortcut recorder and the terminal (which must let these chords pass to the menus).
//
// Commands are written in the form of the desktop they were first designed for: a key and the
// modifiers command (⌘), shift (⇧), control (⌃) and option (⌥). On this desktop plain
// Ctrl+letter and Alt+letter belong to the shell, so they map as follows:
//
//     ⌘x          Ctrl+Shift+X
//     ⇧⌘x, ⌥⌘x    Ctrl+Shift+Alt+X     (control beside command adds nothing)
//     ⌘1 ... ⌘9   Alt+1 ... Alt+9
//     ⌃x, ⌥x, ⇧x  Ctrl+X, Alt+X, Shift+X when no command is held
//
// Ctrl+0 resets the terminal's text size, as in other terminals of this desktop; the shells
// send nothing of their own for it (xterm's keys give a plain "0"), so it is the application's.
//
// A chord holding Shift and a punctuation or digit key also answers to the character that
// Shift gives on a US keyboard (Ctrl+Shift+= arrives as Ctrl+Shift++ there). Texts that show
// a chord take it from text(), which spells it as the menus do ("Ctrl+Alt+Shift+X").
namespace KeyChords {

// Modifier bits of a chord in its designed form.
enum Modifier : int {
    CommandModifier = 1 << 0,
    ControlModifier = 1 << 1,
    OptionModifier = 1 << 2,
    ShiftModifier = 1 << 3,
};

// The application's commands that have a chord.
enum class Command {
    NewSession,            // ⌘T
    NewSessionAlternate,   // ⌘N, not shown in the menu
    ConnectToHost,         // ⇧⌘K
    CloseSession,          // ⌘W
    CloseWindow,           // ⇧⌘W
    Quit,                  // ⌘Q
    Settings,              // ⌘,
    Copy,                  // ⌘C
    Paste,                 // ⌘V, also Shift+Insert
    PasteSelection,        // Ctrl+Shift+Insert: the primary selection (no chord on the other desktop)
    SelectAll,             // ⌘A
    Find,                  // ⌘F
    FindNext,              // ⌘G, also F3; only while the find field has the focus
    FindPrevious,          // ⇧⌘G, also Shift+F3; only while the find field has the focus
    IncreaseTextSize,      // ⌘=
    DecreaseTextSize,      // ⌘-
    ResetTextSize,         // Ctrl+0, as Konsole and GNOME Terminal (no chord on the other desktop)
    IncreaseSidebarTextSize, // ⇧⌘=
    DecreaseSidebarTextSize, // ⇧⌘-
    ToggleManPage,         // ⇧⌘M
    Dictation,             // ⌃⌥D, unless the user recorded another hotkey
    Reconnect,             // ⇧⌘R
    SelectNextSession,     // ⇧⌘], also Ctrl+PgDown
    SelectPreviousSession, // ⇧⌘[, also Ctrl+PgUp
    SelectSession1,        // ⌘1 ... ⌘9, consecutive
    SelectSession2,
    SelectSession3,
    SelectSession4,
    SelectSession5,
    SelectSession6,
    SelectSession7,
    SelectSession8,
    SelectSession9,
    ShowMainWindow,        // ⌘0
    Minimize,              // ⌘M
    ToggleSidebar,         // ⌃⌘S
    ToggleFullScreen,      // F11 (the other desktop's ⌃⌘F is Find here)
};

// The key combination of `key` (one character: a letter, digit, punctuation or a space) with
// `modifiers` (Modifier bits), mapped as above. An empty combination for a null key.
QKeyCombination combination(QChar key, int modifiers);

// Every sequence that triggers the chord: the mapped combination first, then its US-shifted
// variant when there is one.
QList<QKeySequence> sequences(QChar key, int modifiers);

// "Ctrl+Shift+T", "Ctrl+Alt+Shift+]", "Alt+1", "Ctrl+Alt+D", "Shift+Space": the menus' spelling.
QString text(QChar key, int modifiers);
QString text(QKeyCombination combination);

// The command's sequences (first the one menus show) and its text (of the first sequence).
QList<QKeySequence> shortcuts(Command command);
QString text(Command command);

// True when `pressed` (keypad modifier ignored) is one of the command's sequences.
bool matches(Command command, QKeyCombination pressed);

// The command that selects session `number` (1...9).
Command selectSession(int number);

// True for a key press that belongs to the application, not to the terminal: every
// Ctrl+Shift chord, the commands of the table except FindNext and FindPrevious (F3 stays
// the terminal's), and the chords registered with
// setAdditionalApplicationChords(). A lone modifier key is never one.
bool isApplicationChord(QKeyCombination pressed);

// True for a chord that a custom shortcut may not take: the chords that type (no Ctrl or Alt
// held: Shift with a key), the shell's own (exactly Ctrl or exactly Alt with a key, which
// covers Ctrl+Space and Alt+Tab), the desktop's and the application's standard families
// (Ctrl+Shift with a letter, a digit, "+", "-", "=", Space or Tab; Ctrl+Shift+Alt with a
// letter), a key below Space, and every chord of the command table above.
bool isReservedChord(QKeyCombination pressed);

// The key that gives `shifted` with Shift on a US keyboard ('!' gives '1'); null when
// `shifted` is not such a character.
QChar unshifted(QChar shifted);

// Chords that the menus add at run time (custom shortcuts, a recorded dictation hotkey).
// Replaces the previous list. Main thread only.
void setAdditionalApplicationChords(const QList<QKeySequence>& chords);

} // namespace KeyChords
