#include "Platform/KeyChords.h"

#include <algorithm>
#include <array>

namespace KeyChords {
namespace {

constexpr int cmd = CommandModifier;
constexpr int shiftCmd = CommandModifier | ShiftModifier;

struct Entry {
    QChar key;
    int modifiers = 0;
    // Further sequences that do the same (keys this desktop has and the other did not).
    QList<QKeySequence> extra;
};

Entry entry(Command command)
{
    switch (command) {
    case Command::NewSession: return {u't', cmd, {}};
    case Command::NewSessionAlternate: return {u'n', cmd, {}};
    case Command::ConnectToHost: return {u'k', shiftCmd, {}};
    case Command::CloseSession: return {u'w', cmd, {}};
    case Command::CloseWindow: return {u'w', shiftCmd, {}};
    case Command::Quit: return {u'q', cmd, {}};
    case Command::Settings: return {u',', cmd, {}};
    case Command::Copy: return {u'c', cmd, {}};
    case Command::Paste: return {u'v', cmd, {QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert))}};
    case Command::PasteSelection:
        return {QChar(), 0, {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Insert))}};
    case Command::SelectAll: return {u'a', cmd, {}};
    case Command::Find: return {u'f', cmd, {}};
    case Command::FindNext: return {u'g', cmd, {QKeySequence(QKeyCombination(Qt::NoModifier, Qt::Key_F3))}};
    case Command::FindPrevious:
        return {u'g', shiftCmd, {QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_F3))}};
    case Command::IncreaseTextSize: return {u'=', cmd, {}};
    case Command::DecreaseTextSize: return {u'-', cmd, {}};
    case Command::ResetTextSize: return {QChar(), 0, {QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_0))}};
    case Command::IncreaseSidebarTextSize: return {u'=', shiftCmd, {}};
    case Command::DecreaseSidebarTextSize: return {u'-', shiftCmd, {}};
    case Command::ToggleManPage: return {u'm', shiftCmd, {}};
    case Command::Dictation: return {u'd', ControlModifier | OptionModifier, {}};
    case Command::Reconnect: return {u'r', shiftCmd, {}};
    case Command::SelectNextSession:
        return {u']', shiftCmd, {QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown))}};
    case Command::SelectPreviousSession:
        return {u'[', shiftCmd, {QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp))}};
    case Command::SelectSession1:
    case Command::SelectSession2:
    case Command::SelectSession3:
    case Command::SelectSession4:
    case Command::SelectSession5:
    case Command::SelectSession6:
    case Command::SelectSession7:
    case Command::SelectSession8:
    case Command::SelectSession9: {
        const int number = static_cast<int>(command) - static_cast<int>(Command::SelectSession1) + 1;
        return {QChar(u'0' + number), cmd, {}};
    }
    case Command::ShowMainWindow: return {u'0', cmd, {}};
    case Command::Minimize: return {u'm', cmd, {}};
    case Command::ToggleSidebar: return {u's', cmd | ControlModifier, {}};
    case Command::ToggleFullScreen: return {QChar(), 0, {QKeySequence(QKeyCombination(Qt::NoModifier, Qt::Key_F11))}};
    }
    return {};
}

// The commands whose chords never reach the terminal. Find next and previous are left out:
// they act only while the find field has the focus, and F3 belongs to the programs in the
// terminal (their Ctrl+Shift chords pass by the general rule).
constexpr Command allCommands[] = {
    Command::NewSession, Command::NewSessionAlternate, Command::ConnectToHost, Command::CloseSession,
    Command::CloseWindow, Command::Quit, Command::Settings, Command::Copy, Command::Paste, Command::SelectAll,
    Command::Find, Command::IncreaseTextSize, Command::DecreaseTextSize, Command::ResetTextSize, Command::IncreaseSidebarTextSize,
    Command::DecreaseSidebarTextSize, Command::ToggleManPage, Command::Dictation, Command::Reconnect,
    Command::SelectNextSession, Command::SelectPreviousSession, Command::SelectSession1, Command::SelectSession2,
    Command::SelectSession3, Command::SelectSession4, Command::SelectSession5, Command::SelectSession6,
    Command::SelectSession7, Command::SelectSession8, Command::SelectSession9, Command::ShowMainWindow,
    Command::Minimize, Command::PasteSelection, Command::ToggleSidebar, Command::ToggleFullScreen,
};

// What Shift turns a key into on a US keyboard, which is what X reports with Shift held.
QChar usShifted(QChar key)
{
    static constexpr std::array<std::pair<char16_t, char16_t>, 21> pairs{{
        {u'1', u'!'}, {u'2', u'@'}, {u'3', u'#'}, {u'4', u'$'}, {u'5', u'%'}, {u'6', u'^'}, {u'7', u'&'},
        {u'8', u'*'}, {u'9', u'('}, {u'0', u')'}, {u'-', u'_'}, {u'=', u'+'}, {u'[', u'{'}, {u']', u'}'},
        {u'\\', u'|'}, {u';', u':'}, {u'\'', u'"'}, {u'`', u'~'}, {u',', u'<'}, {u'.', u'>'}, {u'/', u'?'},
    }};
    for (const auto& [plain, shifted] : pairs) {
        if (key == QChar(plain))
            return QChar(shifted);
    }
    return {};
}

Qt::Key qtKey(QChar key)
{
    // Qt's key codes of printable Latin-1 characters are their upper-case code points.
    return static_cast<Qt::Key>(key.toUpper().unicode());
}

Qt::KeyboardModifiers mappedModifiers(QChar key, int modifiers)
{
    if (modifiers & CommandModifier) {
        if (modifiers == CommandModifier && key >= u'1' && key <= u'9')
            return Qt::AltModifier;
        Qt::KeyboardModifiers result = Qt::ControlModifier | Qt::ShiftModifier;
        if (modifiers & (ShiftModifier | OptionModifier))
            result |= Qt::AltModifier;
        return result;
    }
    Qt::KeyboardModifiers result;
    if (modifiers & ControlModifier)
        result |= Qt::ControlModifier;
    if (modifiers & OptionModifier)
        result |= Qt::AltModifier;
    if (modifiers & ShiftModifier)
        result |= Qt::ShiftModifier;
    return result;
}

QList<QKeySequence>& additionalChords()
{
    static QList<QKeySequence> chords;
    return chords;
}

bool matches(const QList<QKeySequence>& sequences, QKeyCombination pressed)
{
    for (const QKeySequence& sequence : sequences) {
        if (sequence.count() == 1 && sequence[0] == pressed)
            return true;
    }
    return false;
}

} // namespace

QKeyCombination combination(QChar key, int modifiers)
{
    if (key.isNull())
        return {};
    return QKeyCombination(mappedModifiers(key, modifiers), qtKey(key));
}

QList<QKeySequence> sequences(QChar key, int modifiers)
{
    if (key.isNull())
        return {};
    const QKeyCombination mapped = combination(key, modifiers);
    QList<QKeySequence> result{QKeySequence(mapped)};
    if (mapped.keyboardModifiers() & Qt::ShiftModifier) {
        if (const QChar shifted = usShifted(key); !shifted.isNull())
            result.append(QKeySequence(QKeyCombination(mapped.keyboardModifiers(), qtKey(shifted))));
    }
    return result;
}

QString text(QKeyCombination combination)
{
    // Spelled the way menus show their shortcuts, so a help text and the menu agree.
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

QString text(QChar key, int modifiers)
{
    return key.isNull() ? QString() : text(combination(key, modifiers));
}

QList<QKeySequence> shortcuts(Command command)
{
    const Entry found = entry(command);
    QList<QKeySequence> result = sequences(found.key, found.modifiers);
    result.append(found.extra);
    return result;
}

QString text(Command command)
{
    const QList<QKeySequence> all = shortcuts(command);
    return all.isEmpty() ? QString() : all.first().toString(QKeySequence::NativeText);
}

bool matches(Command command, QKeyCombination pressed)
{
    const QKeyCombination plain(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key());
    return matches(shortcuts(command), plain);
}

Command selectSession(int number)
{
    return static_cast<Command>(static_cast<int>(Command::SelectSession1) + std::clamp(number, 1, 9) - 1);
}

bool isApplicationChord(QKeyCombination pressed)
{
    const Qt::Key key = pressed.key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_unknown)
        return false;
    const Qt::KeyboardModifiers modifiers = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
    const QKeyCombination plain(modifiers, key);
    if ((modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier))
        return true;
    for (Command command : allCommands) {
        if (matches(shortcuts(command), plain))
            return true;
    }
    return matches(additionalChords(), plain);
}

bool isReservedChord(QKeyCombination pressed)
{
    const Qt::Key key = pressed.key();
    const Qt::KeyboardModifiers modifiers = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
    if (key < Qt::Key_Space)
        return true;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    if (modifiers == Qt::ControlModifier || modifiers == Qt::AltModifier)
        return true;
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
        && (letter || digit || key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Equal
            || key == Qt::Key_Underscore || key == Qt::Key_Space || key == Qt::Key_Tab || key == Qt::Key_Backtab))
        return true;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) && letter)
        return true;
    const QKeyCombination plain(modifiers, key);
    for (int command = 0; command <= static_cast<int>(Command::ToggleFullScreen); ++command) {
        if (matches(shortcuts(static_cast<Command>(command)), plain))
            return true;
    }
    return false;
}

QChar unshifted(QChar shifted)
{
    for (char16_t plain : u"1234567890-=[]\\;'`,./") {
        if (plain && usShifted(QChar(plain)) == shifted)
            return QChar(plain);
    }
    return {};
}

void setAdditionalApplicationChords(const QList<QKeySequence>& chords)
{
    additionalChords() = chords;
}

} // namespace KeyChords
