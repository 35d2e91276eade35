#pragma once

#include <QString>

// Outside text (session names, remote hosts and paths, versions from the update feed) in the
// chrome's tool tips.
namespace ChromeText {

// A tooltip that shows `text` literally, with its control and bidirectional formatting
// characters written out (ChromeLabel::displayedText()): Qt would take a tooltip that looks
// like HTML as HTML, so such text is escaped and marked as rich text.
QString toolTip(const QString& text);

} // namespace ChromeText
