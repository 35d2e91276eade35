#pragma once

#include <QString>

// Outside text (session names, remote hosts and paths, versions from the update feed) as the
// chrome shows it.
namespace ChromeText {

// `text` with control characters (C0, DEL, C1) and the bidirectional overrides and isolates
// (U+202A...U+202E, U+2066...U+2069) written as visible escapes ("\x1b", "\u202e"), so that
// they neither vanish nor reorder what follows them.
QString escaped(const QString& text);

// A tooltip that shows `text` literally: Qt would take a tooltip that looks like HTML as
// HTML, so such text is escaped and marked as rich text.
QString toolTip(const QString& text);

} // namespace ChromeText
