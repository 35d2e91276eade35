#pragma once

#include "Models/AmbientColorAccumulator.h"

#include <QColor>
#include <QList>
#include <QMetaType>

// The colours a terminal currently shows, reduced to one tint for the ambient reflection:
// an overall colour with its energy, plus one tint per horizontal band of the visible screen
// (top first; 12 when made by the sampler, none for the neutral value).
struct AmbientTerminalColor {
    struct Band {
        QColor color = QColor(Qt::transparent);
        double energy = 0;

        // Transparent, energy 0.
        static Band neutral() { return {}; }
        friend bool operator==(const Band&, const Band&) = default;
    };

    QColor color = QColor(Qt::transparent);
    double energy = 0;
    QList<Band> bands;

    // Transparent, energy 0, no bands: the colour of a session before anything was sampled
    // and whenever sampling is off.
    static AmbientTerminalColor neutral() { return {}; }

    // The tint of a resolved value and its bands.
    //
    // With energy above 0: the colour is the sRGB colour of (L 0.78, a, b); each band with
    // energy above 0 has its chroma boosted to min(1.35 C, 0.3) and takes the sRGB colour of
    // (L 0.7, boosted a, boosted b); a band without energy is neutral. Otherwise (energy 0,
    // negative or NaN) the result is neutral, whatever the bands.
    static AmbientTerminalColor make(const AmbientColorAccumulator::Resolved& value,
                                     const QList<AmbientColorAccumulator::Resolved>& bands);

    friend bool operator==(const AmbientTerminalColor&, const AmbientTerminalColor&) = default;
};

Q_DECLARE_METATYPE(AmbientTerminalColor)
