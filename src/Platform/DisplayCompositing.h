#pragma once

#include <optional>

// Whether a compositing manager draws the windows of the running Qt application, which is
// what makes translucent windows look translucent.
namespace DisplayCompositing {

// true on Wayland (the compositor is the display server); on X11, whether the screen's
// compositing-manager selection (_NET_WM_CM_S<n>) has an owner; absent on any other platform
// (offscreen, minimal, eglfs...) or without a QGuiApplication, where it cannot be told.
std::optional<bool> isCompositing();

} // namespace DisplayCompositing
