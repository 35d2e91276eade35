#pragma once

#include <QString>

// Shows an item in the desktop's file manager, selected: the freedesktop FileManager1
// "ShowItems" call on the session bus, or, where no file manager answers it, xdg-open of the
// item's folder.
namespace FileManagerReveal {

// Returns whether a file manager was asked.
bool reveal(const QString& path);

} // namespace FileManagerReveal
