#pragma once

#include <QString>

#include <optional>

// The text typed into a session for a file or folder dropped on its terminal.
struct DropCommand {
    enum class Kind {
        changeDirectory,  // a folder: "cd -- <quoted path>" and Return, so it runs at once
        insertPath,       // anything else: the quoted path alone, placed at the cursor
    };

    Kind kind = Kind::insertPath;
    // What is typed before the Return of a changeDirectory: "cd -- '/a/b'" or "'/a/b.txt'".
    QString line;
    // The item's quoted path alone: what is typed for a folder where a cd must not run.
    QString quotedPath;

    // The line feed that runs a changeDirectory is the command's own key, not part of `line`.
    bool runs() const { return kind == Kind::changeDirectory; }
    // The whole text, with the line feed of a changeDirectory.
    QString text() const { return runs() ? line + QLatin1Char('\n') : line; }

    friend bool operator==(const DropCommand&, const DropCommand&) = default;
};

// Turns a dropped item into shell text.
namespace DropCommandBuilder {

// The command for the item at `path`: "." and ".." are resolved (links are not) and the item
// is looked at without following a final symbolic link. Absent when nothing is there anymore.
std::optional<DropCommand> command(const QString& path);

// A local path as one shell word, always quoted: in single quotes with each "'" written as
// '\''. A path that holds a control character (C0, DEL or C1) is written as $'…' with octal
// escapes instead (ShellWords::quoted()), so typing it never presses a key the file name
// happens to contain.
QString quotedPath(const QString& path);

} // namespace DropCommandBuilder
