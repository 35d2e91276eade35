#pragma once

#include "App/SettingsValues.h"

#include <QMetaType>

// How a terminal draws its own background and the window backdrop behind it. Built by the
// settings model; the session store keeps the last one and skips a push that equals it.
struct TerminalAppearance {
    // How opaque the terminal's own background is: the opacity setting, or 1 under Reduce
    // Transparency.
    double backgroundOpacity = 1.0;
    WindowMaterial material = WindowMaterial::underWindow;
    // Whether the blurred window backdrop is drawn at all.
    bool isBackdropEnabled = true;

    // Opacities compare as floating-point numbers, so a NaN opacity never equals anything and
    // a push of such an appearance is never skipped.
    friend bool operator==(const TerminalAppearance&, const TerminalAppearance&) = default;
};

Q_DECLARE_METATYPE(TerminalAppearance)
