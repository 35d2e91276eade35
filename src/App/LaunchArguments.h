#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a launch asks for, read from its arguments (without the program name):
//
//     --open-folder PATH...     open each folder in a new session (what a file manager's
//                               "Open in Quillora" runs); relative paths are taken from
//                               the launch's working directory
//     --write-ui-state PATH     write what the main window shows to PATH as JSON, for
//                               automated checks of a running copy
//
// Anything else is ignored.
struct LaunchArguments {
    QStringList openFolders;
    std::optional<QString> uiStatePath;

    static LaunchArguments parse(const QStringList& arguments, const QString& workingDirectory);

    friend bool operator==(const LaunchArguments&, const LaunchArguments&) = default;
};
