#pragma once

#include "Platform/Terminal/TerminalEmulator.h"

#include <QByteArray>
#include <Qt>

#include <optional>

class QKeyEvent;

// Turns Qt's key events into the key events of the terminal (TerminalKeyEvent), which the
// emulator encodes as the program asked: xterm's bytes, or the kitty keyboard protocol with
// repeats, releases, modifier keys, shifted keys and the text typed.
//
// The keyboard is shared with the application: plain Ctrl+letter and Alt+letter belong to the
// shell, while the application's chords (KeyChords: every Ctrl+Shift chord, Alt+1...Alt+9,
// Ctrl+PgUp/PgDn and the others of its table) are never consumed by the terminal.
//
// Qt's events name the character a key typed, not the key: with Shift held the unshifted key
// is known only for letters (Qt names them by their capital). Other shifted keys are reported
// as the character they typed, without Shift, and the base-layout key is never reported.
namespace TerminalKeyboard {

// Qt's modifiers as TerminalModifier bits (Qt's Meta is the desktop's Super key).
int terminalModifiers(Qt::KeyboardModifiers modifiers);

// True for the chords the application keeps for itself (KeyChords::isApplicationChord).
bool isApplicationChord(const QKeyEvent& event);

// The terminal's key event for a press, repeat or release; absent for an application chord
// and for a key that neither has a name in TerminalKey nor typed any text.
std::optional<TerminalKeyEvent> translate(const QKeyEvent& event);

// The release of `pressed` (the translation of the press) as `release` says: the same key,
// with the modifiers held when it was let go.
TerminalKeyEvent releaseOf(const TerminalKeyEvent& pressed, const QKeyEvent& release);

// Which physical key an event is about, the same for its press and its release whatever the
// modifiers did meanwhile: the native scan code where there is one, else Qt's key.
quint64 physicalKey(const QKeyEvent& event);

// True for the lock and modifier keys themselves.
bool isModifierKey(const TerminalKeyEvent& event);

// The bytes for a key event (translate() then TerminalEmulator::keyEventInput()); empty when
// the key produces nothing (a lone modifier in xterm's encoding, an application chord).
QByteArray encode(const QKeyEvent& event, TerminalEmulator& emulator);

} // namespace TerminalKeyboard
