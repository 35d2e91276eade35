#pragma once

// A running weighted mean of colour chroma in the Oklab colour space, with the conversions
// between sRGB and Oklab that the ambient reflection uses.
//
// Only chroma is kept (Oklab's a and b); lightness is chosen when the tint is drawn, so a
// dark red and a light red pull the tint the same way.
struct AmbientColorAccumulator {
    // An accumulator reduced to a tint: the weighted mean chroma and how strongly it should
    // show (0 means no tint; the all-zero value stands for no tint).
    struct Resolved {
        double a = 0;
        double b = 0;
        double energy = 0;

        bool isZero() const { return a == 0 && b == 0 && energy == 0; }
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    struct Oklab {
        double L = 0;
        double a = 0;
        double b = 0;
    };

    struct Srgb {
        double red = 0;
        double green = 0;
        double blue = 0;
    };

    double weightedA = 0;
    double weightedB = 0;
    double totalWeight = 0;

    // Adds a sample of chroma (a, b) with weight `weight`.
    void add(double a, double b, double weight)
    {
        weightedA += weight * a;
        weightedB += weight * b;
        totalWeight += weight;
    }

    // The weighted mean chroma with the given energy; all zero while nothing was added.
    Resolved resolved(double energy) const;

    // Oklab of an sRGB colour with components nominally in 0...1 (each clamped first; NaN
    // counts as 0).
    static Oklab oklab(double red, double green, double blue);

    // sRGB of an Oklab colour, each component clamped to 0...1.
    static Srgb srgb(double L, double a, double b);

    // The chroma (distance from grey) of an Oklab chroma pair.
    static double chroma(double a, double b);
};
