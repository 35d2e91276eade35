#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

// Shows an item in the desktop's file manager, selected: the freedesktop FileManager1
// "ShowItems" call on the session bus, or, where no file manager answers it, xdg-open of the
// item's folder.
namespace FileManagerReveal {

// Returns whether a file manager was asked.
bool reveal(const QString& path);

// The same on `bus`, with `openFolder` in place of xdg-open when no file manager answers.
bool reveal(const QString& path, const QDBusConnection& bus, const std::function<bool(const QString& folder)>& openFolder);

} // namespace FileManagerReveal
