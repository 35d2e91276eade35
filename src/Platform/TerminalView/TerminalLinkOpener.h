#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Opens the address of a hyperlink a program printed (OSC 8) when the user Ctrl+clicks it, with
// the desktop's handler (xdg-open). The address comes from whatever runs in the terminal, a remote
// host included, and the text that carries the link may say anything, so:
// - only web pages (http, https with a host) and e-mail (mailto) open at once;
// - any other absolute address (file, ftp, ssh, a custom scheme) is opened only once the user has
//   seen it and agreed, and so is a link whose visible text names a different address than the
//   one it opens (text reading "https://example.org/docs" over a file:///…/burn);
// - what is not an absolute URI (a relative path, "--help", text with spaces) is never opened.
//
// Everything here is a pure function of its arguments but open(), which starts a process.
class TerminalLinkOpener {
public:
    enum class Decision {
        refuse,   // not an address that can be opened
        open,     // opens at once
        confirm,  // opens only after the user agreed to the address shown
    };

    // What a Ctrl+click on a link with this address and this visible text does.
    static Decision decide(const QByteArray& address, const QString& linkText);
    // Whether decide() would ever open the address (at once or after asking).
    static bool isOpenable(const QByteArray& address);

    // The address as the desktop's handler gets it: the URI fully encoded (spaces, control and
    // non-ASCII bytes as %XX, the host in its ASCII form), so it shows exactly what opens and can
    // hold nothing that reorders or hides text. Absent when the address is refused.
    static std::optional<QString> encodedAddress(const QByteArray& address);
    // The address for a hover: encodedAddress(), or for a refused one its bytes with everything
    // but printable ASCII written as %XX.
    static QString shownAddress(const QByteArray& address);

    // The address that a link's visible text names, when it names one: the host of a URL
    // ("https://Example.org/docs", "www.example.org", "example.org/docs"; lower case, without a
    // leading "www."), or an e-mail address ("ann@example.org", "mailto:ann@example.org").
    // Text that merely holds a dotted word ("README.md", "v1.2") names none.
    static std::optional<QString> namedAddress(const QString& text);
    // The same key for the address a link opens: its host for a URL with a host, its e-mail
    // address for mailto, otherwise the whole encoded address.
    static std::optional<QString> addressKey(const QByteArray& address);

    // The question asked before opening a link that decide() says to confirm: it names the real
    // address and, where the text names another one, that text.
    static QString confirmationText(const QByteArray& address, const QString& linkText);

    // Starts xdg-open (found in PATH) detached with encodedAddress() as its one argument. False
    // when the address is refused or xdg-open could not be started. It does not ask: callers
    // ask first where decide() says so.
    static bool open(const QByteArray& address);
};
