#pragma once

#include <QString>
#include <QUuid>

class SessionStore;

// Types one piece of dictated text into a session the way the user would: its leading DELs as
// erase keystrokes, then the text. The text itself never carries a control character or a
// Return (such text is refused whole), so a transcript cannot run a command.
class DictationTyping final {
public:
    DictationTyping() = delete;

    // Returns whether anything was typed.
    static bool type(SessionStore& store, const QUuid& session, const QString& chunk);
};
