#pragma once

#include <QByteArray>

// Opens the address of a hyperlink a program printed (OSC 8) when the user Ctrl+clicks it, with
// the desktop's handler (xdg-open). The address comes from whatever runs in the terminal, a remote
// host included, so only schemes that show something are accepted: http, https, ftp, mailto and
// file. Nothing else (no custom handlers, no "javascript:", no relative paths) is handed over.
class TerminalLinkOpener {
public:
    static bool isOpenable(const QByteArray& address);
    // Starts xdg-open (found in PATH) detached. False when the address is refused or xdg-open
    // could not be started.
    static bool open(const QByteArray& address);
};
