#include "Platform/TerminalView/TerminalKeyboard.h"

#include "Platform/KeyChords.h"
#include "Platform/Terminal/TerminalEmulator.h"

#include <QKeyEvent>

#include <optional>

namespace TerminalKeyboard {
namespace {

std::optional<TerminalKey> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TerminalKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TerminalKey::Tab;
    case Qt::Key_Backspace: return TerminalKey::Backspace;
    case Qt::Key_Escape: return TerminalKey::Escape;
    case Qt::Key_Up: return TerminalKey::Up;
    case Qt::Key_Down: return TerminalKey::Down;
    case Qt::Key_Left: return TerminalKey::Left;
    case Qt::Key_Right: return TerminalKey::Right;
    case Qt::Key_Insert: return TerminalKey::Insert;
    case Qt::Key_Delete: return TerminalKey::Delete;
    case Qt::Key_Home: return TerminalKey::Home;
    case Qt::Key_End: return TerminalKey::End;
    case Qt::Key_PageUp: return TerminalKey::PageUp;
    case Qt::Key_PageDown: return TerminalKey::PageDown;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<TerminalKey>(static_cast<int>(TerminalKey::F1) + (key - Qt::Key_F1));
    return std::nullopt;
}

} // namespace

int terminalModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = TerminalModifier::None;
    if (modifiers & Qt::ShiftModifier)
        result |= TerminalModifier::Shift;
    if (modifiers & Qt::AltModifier)
        result |= TerminalModifier::Alt;
    if (modifiers & Qt::ControlModifier)
        result |= TerminalModifier::Control;
    return result;
}

bool isApplicationChord(const QKeyEvent& event)
{
    return KeyChords::isApplicationChord(event.keyCombination());
}

QByteArray encode(const QKeyEvent& event, TerminalEmulator& emulator)
{
    if (isApplicationChord(event))
        return {};
    int modifiers = terminalModifiers(event.modifiers());
    const int key = event.key();

    if (const std::optional<TerminalKey> special = specialKey(key)) {
        if (key == Qt::Key_Backtab)
            modifiers |= TerminalModifier::Shift;
        return emulator.keyInput(*special, modifiers);
    }

    // With Control or Alt the key code says which character was meant (the text may already be
    // a control character or a composed one).
    if ((modifiers & (TerminalModifier::Control | TerminalModifier::Alt)) && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        char32_t character = static_cast<char32_t>(key);
        if (character >= 'A' && character <= 'Z' && !(modifiers & TerminalModifier::Shift))
            character += 'a' - 'A';
        // Shift only chose the character (Alt+Shift+a is Alt+A).
        const QString text = event.text();
        if ((modifiers & TerminalModifier::Alt) && !(modifiers & TerminalModifier::Control) && text.size() == 1 && text.at(0).isPrint())
            character = text.at(0).unicode();
        return emulator.characterInput(character, modifiers & ~TerminalModifier::Shift);
    }

    const QString text = event.text();
    if (text.isEmpty())
        return {};
    QByteArray bytes;
    for (const char32_t character : text.toUcs4()) {
        // Shift+Space is the one character where Shift matters.
        const int characterModifiers = character == ' ' ? modifiers : (modifiers & ~TerminalModifier::Shift);
        bytes += emulator.characterInput(character, characterModifiers);
    }
    return bytes;
}

} // namespace TerminalKeyboard
