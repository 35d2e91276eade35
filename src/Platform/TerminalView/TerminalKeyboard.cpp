#include "Platform/TerminalView/TerminalKeyboard.h"

#include "Platform/KeyChords.h"

#include <QKeyEvent>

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
    case Qt::Key_Clear: return TerminalKey::Begin; // the keypad's 5 without Num Lock
    case Qt::Key_Print: return TerminalKey::PrintScreen;
    case Qt::Key_Pause: return TerminalKey::Pause;
    case Qt::Key_Menu: return TerminalKey::Menu;
    case Qt::Key_CapsLock: return TerminalKey::CapsLock;
    case Qt::Key_ScrollLock: return TerminalKey::ScrollLock;
    case Qt::Key_NumLock: return TerminalKey::NumLock;
    case Qt::Key_Super_L: return TerminalKey::LeftSuper;
    case Qt::Key_Super_R: return TerminalKey::RightSuper;
    case Qt::Key_Hyper_L: return TerminalKey::LeftHyper;
    case Qt::Key_Hyper_R: return TerminalKey::RightHyper;
    case Qt::Key_AltGr: return TerminalKey::IsoLevel3Shift;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<TerminalKey>(static_cast<int>(TerminalKey::F1) + (key - Qt::Key_F1));
    return std::nullopt;
}

// Qt names Shift, Control, Alt and Meta without their side; the X keysym tells it.
std::optional<TerminalKey> modifierKey(int key, quint32 keysym)
{
    constexpr quint32 shiftRight = 0xffe2, controlRight = 0xffe4, metaRight = 0xffe8, altRight = 0xffea;
    switch (key) {
    case Qt::Key_Shift: return keysym == shiftRight ? TerminalKey::RightShift : TerminalKey::LeftShift;
    case Qt::Key_Control: return keysym == controlRight ? TerminalKey::RightControl : TerminalKey::LeftControl;
    case Qt::Key_Alt: return keysym == altRight ? TerminalKey::RightAlt : TerminalKey::LeftAlt;
    case Qt::Key_Meta: return keysym == metaRight ? TerminalKey::RightMeta : TerminalKey::LeftMeta;
    default: return std::nullopt;
    }
}

// A letter that has a case (what Shift changes, so the key is its lower-case form).
bool isCasedLetter(char32_t c)
{
    return QChar::toLower(c) != QChar::toUpper(c);
}

// Shift is part of a character key's report only where it did not already choose the
// character: for letters (reported in lower case) and for the space bar.
int characterModifiers(char32_t character, int modifiers)
{
    if (character == ' ' || isCasedLetter(character))
        return modifiers;
    return modifiers & ~TerminalModifier::Shift;
}

// The text a key typed, without control characters (Ctrl+C "types" U+0003).
QString typedText(const QKeyEvent& event)
{
    QString text;
    for (const char32_t c : event.text().toUcs4()) {
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

TerminalKeyEventType eventType(const QKeyEvent& event)
{
    if (event.type() == QEvent::KeyRelease)
        return TerminalKeyEventType::Release;
    return event.isAutoRepeat() ? TerminalKeyEventType::Repeat : TerminalKeyEventType::Press;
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
    if (modifiers & Qt::MetaModifier)
        result |= TerminalModifier::Super;
    return result;
}

bool isApplicationChord(const QKeyEvent& event)
{
    return KeyChords::isApplicationChord(event.keyCombination());
}

namespace {

// The character a key gives in the standard US PC layout, from its X key code (the kernel's
// key code plus 8, as X and Wayland both number keys); 0 for keys outside the main block.
char32_t usLayoutCharacter(quint32 nativeScanCode)
{
    static constexpr struct {
        quint32 first;
        const char* characters;
    } rows[] = {
        {10, "1234567890-="}, // the kernel's KEY_1 (2) onwards
        {24, "qwertyuiop[]"}, // KEY_Q (16)
        {38, "asdfghjkl;'`"}, // KEY_A (30)
        {51, "\\zxcvbnm,./"}, // KEY_BACKSLASH (43), then KEY_Z (44)
        {65, " "},            // KEY_SPACE (57)
    };
    for (const auto& row : rows) {
        const quint32 length = static_cast<quint32>(std::char_traits<char>::length(row.characters));
        if (nativeScanCode >= row.first && nativeScanCode < row.first + length)
            return static_cast<unsigned char>(row.characters[nativeScanCode - row.first]);
    }
    return 0;
}

// The base layout key of a character key, when the layout in use puts another character there.
char32_t baseLayoutKey(char32_t character, const QKeyEvent& event)
{
    const char32_t base = usLayoutCharacter(event.nativeScanCode());
    return base != character ? base : 0;
}

} // namespace

std::optional<TerminalKeyEvent> translate(const QKeyEvent& event)
{
    if (isApplicationChord(event))
        return std::nullopt;
    TerminalKeyEvent result;
    result.type = eventType(event);
    result.keypad = event.modifiers() & Qt::KeypadModifier;
    int modifiers = terminalModifiers(event.modifiers());
    const int key = event.key();

    if (std::optional<TerminalKey> named = specialKey(key)) {
        if (key == Qt::Key_Backtab)
            modifiers |= TerminalModifier::Shift;
        result.key = named;
        result.modifiers = modifiers;
        return result;
    }
    if (std::optional<TerminalKey> named = modifierKey(key, event.nativeVirtualKey())) {
        result.key = named;
        result.modifiers = modifiers;
        return result;
    }

    const QString text = typedText(event);
    const bool letterKey = key >= Qt::Key_A && key <= Qt::Key_Z;
    // With Control or Alt the key code says which character was meant (the text may already be
    // a control character or a composed one).
    if ((modifiers & (TerminalModifier::Control | TerminalModifier::Alt)) && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        char32_t character = letterKey ? static_cast<char32_t>(key - Qt::Key_A + 'a') : static_cast<char32_t>(key);
        if (!(modifiers & TerminalModifier::Control)) {
            // Alt alone: the text says what Shift made of the key (Alt+Shift+1 is Alt+!).
            if (text.size() == 1) {
                const char32_t typed = text.at(0).unicode();
                character = isCasedLetter(typed) ? QChar::toLower(typed) : typed;
            }
            result.text = text;
        }
        result.character = character;
        result.modifiers = characterModifiers(character, modifiers);
        result.baseLayoutKey = baseLayoutKey(character, event);
        return result;
    }

    if (text.isEmpty())
        return std::nullopt;
    const char32_t first = text.toUcs4().constFirst();
    result.character = letterKey ? static_cast<char32_t>(key - Qt::Key_A + 'a')
        : isCasedLetter(first)    ? QChar::toLower(first)
                                  : first;
    result.modifiers = characterModifiers(result.character, modifiers);
    result.text = text;
    result.baseLayoutKey = baseLayoutKey(result.character, event);
    return result;
}

TerminalKeyEvent releaseOf(const TerminalKeyEvent& pressed, const QKeyEvent& release)
{
    TerminalKeyEvent result = pressed;
    result.type = TerminalKeyEventType::Release;
    result.text.clear();
    const int modifiers = terminalModifiers(release.modifiers());
    result.modifiers = pressed.key ? modifiers : characterModifiers(pressed.character, modifiers);
    if (pressed.key == TerminalKey::Tab && (pressed.modifiers & TerminalModifier::Shift) && release.key() == Qt::Key_Backtab)
        result.modifiers |= TerminalModifier::Shift;
    return result;
}

quint64 physicalKey(const QKeyEvent& event)
{
    if (event.nativeScanCode() != 0)
        return event.nativeScanCode();
    return (quint64(1) << 32) | static_cast<quint32>(event.key());
}

bool isModifierKey(const TerminalKeyEvent& event)
{
    return event.key && *event.key >= TerminalKey::CapsLock;
}

QByteArray encode(const QKeyEvent& event, TerminalEmulator& emulator)
{
    const std::optional<TerminalKeyEvent> key = translate(event);
    return key ? emulator.keyEventInput(*key) : QByteArray();
}

} // namespace TerminalKeyboard
