#pragma once

#include <QByteArray>
#include <Qt>

class QKeyEvent;
class TerminalEmulator;

// Turns key presses into the bytes a program in the terminal expects (xterm's encoding, through
// the emulator, which knows the cursor-key mode).
//
// The keyboard is shared with the application: plain Ctrl+letter and Alt+letter belong to the
// shell, while the application's chords (KeyChords: every Ctrl+Shift chord, Alt+1...Alt+9,
// Ctrl+PgUp/PgDn and the others of its table) are never consumed by the terminal.
namespace TerminalKeyboard {

// Qt's modifiers as TerminalModifier bits.
int terminalModifiers(Qt::KeyboardModifiers modifiers);

// True for the chords the application keeps for itself (KeyChords::isApplicationChord).
bool isApplicationChord(const QKeyEvent& event);

// The bytes for a key press; empty when the key produces nothing (a lone modifier, an
// application chord).
QByteArray encode(const QKeyEvent& event, TerminalEmulator& emulator);

} // namespace TerminalKeyboard
