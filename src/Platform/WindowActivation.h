#pragma once

class QWidget;

// Brings a top-level window to the front with the keyboard focus when the request does not
// come from an input event of its own, as when a later launch of the application asks the
// running copy to show its window.
//
// Qt's own activation carries the time of the last X event the application saw, which the X
// server ignores once anything else took the focus later. On X11 this asks the window manager
// as a pager would (which window managers honour), and without a window manager sets the
// input focus itself, both at the server's current time. Elsewhere Qt's activation is all.
namespace WindowActivation {

void activate(QWidget& window);

} // namespace WindowActivation
