#pragma once

// The display accommodations that the application follows, as read from the desktop.
struct AccessibilityOptions {
    // Draw opaque panels instead of translucent ones; also on when no compositor runs.
    bool reduceTransparency = false;
    // Stronger text, separator and signal colours.
    bool increaseContrast = false;
    // Short neutral animations in place of springs and slides.
    bool reduceMotion = false;

    friend bool operator==(const AccessibilityOptions&, const AccessibilityOptions&) = default;
};
