#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which program opens a local copy of a remote file for editing, and how: the user's text
// editor ($VISUAL, else $EDITOR), else the desktop's application for plain text; never an
// application chosen by the file's extension.
//
// A program runs in a window of its own only when a desktop entry starts it without a terminal
// (Terminal=false) and its arguments do not ask for one (emacs -nw); anything else (vim, nano,
// an editor the desktop does not know) needs a terminal, which the application gives it as a
// new session.
struct TextEditorChoice {
    enum class Kind { window, terminal };

    Kind kind = Kind::window;
    // The program, its arguments and the file.
    QStringList command;

    // Where the choice looks. live() reads the process environment, asks xdg-mime for the
    // text/plain application and searches the XDG application folders.
    struct Sources {
        std::function<QString(const char* name)> variable;
        // The desktop entry file of the desktop's text/plain application, absent without one.
        std::function<std::optional<QString>()> textHandler;
        QStringList applicationFolders;

        static Sources live();
    };

    // The editor for `path`; absent when there is none.
    static std::optional<TextEditorChoice> choose(const QString& path, const Sources& sources);

    // The command line for a shell: each word quoted as the shell needs.
    QString commandLine() const;
};
