#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// What a shortcut does: type a command line, or press one of the built-in control keys.
struct ShortcutKind {
    enum class Type {
        command,      // types `command` followed by Return
        interrupt,    // Ctrl-C
        clearScreen,  // Ctrl-L
        eof,          // Ctrl-D
        deleteLine,   // Ctrl-U
        lineStart,    // Ctrl-A
        lineEnd,      // Ctrl-E
        deleteWord,   // Ctrl-W
    };

    Type type = Type::interrupt;
    QString command;  // only for Type::command

    static ShortcutKind makeCommand(const QString& text) { return {Type::command, text}; }
    static ShortcutKind make(Type type) { return {type, {}}; }

    // The one control byte a built-in kind sends; absent for a command.
    std::optional<char> controlByte() const
    {
        switch (type) {
        case Type::command:
            return std::nullopt;
        case Type::interrupt:
            return '\x03';
        case Type::clearScreen:
            return '\x0c';
        case Type::eof:
            return '\x04';
        case Type::deleteLine:
            return '\x15';
        case Type::lineStart:
            return '\x01';
        case Type::lineEnd:
            return '\x05';
        case Type::deleteWord:
            return '\x17';
        }
        return std::nullopt;
    }

    // "interrupt", "clearScreen", ... "command".
    static QString typeName(Type type);

    // {"type": ...} and, for a command only, "value". Reading needs "type" (one of the eight
    // names) and, for "command", a string "value"; anything else reads as none.
    QJsonObject toJson() const;
    static std::optional<ShortcutKind> fromJson(const QJsonValue& value);

    friend bool operator==(const ShortcutKind& a, const ShortcutKind& b)
    {
        return a.type == b.type && (a.type != Type::command || a.command == b.command);
    }
};
