#pragma once

#include "Models/AmbientColorAccumulator.h"

#include <QColor>
#include <QList>

#include <array>
#include <optional>

// The colours of one pass over a terminal's visible screen, collected into an overall target
// tint and one target per horizontal band.
//
// The sampler visits a grid of cells; for each it calls addCell() with the cell's band and its
// foreground and background colours as drawn (absent for the default colours). A colour
// counts only when it is chromatic enough (Oklab chroma of at least minimumChroma), a
// background more than a foreground since it covers the whole cell.
class AmbientScreenAccumulation {
public:
    static constexpr int bandCount = 12;
    static constexpr double minimumChroma = 0.12;
    static constexpr double foregroundWeight = 1.0;
    static constexpr double backgroundWeight = 2.5;
    // Weighted chromatic cells amounting to this share of the visited cells give full energy.
    static constexpr double fullCoverageShare = 0.2;

    // The band of a visible row on a screen of `rows` rows: min(row × 12 / rows, 11).
    static int bandOfRow(int row, int rows);

    // Counts one visited cell in `band` (0...11; out of range is clamped) and adds its colours.
    void addCell(int band, const std::optional<QColor>& foreground, const std::optional<QColor>& background);

    // The overall target: with chromatic weight W over N visited cells, energy
    // 0.7 + 0.3 × min(W / (0.2 N), 1) at the weighted mean chroma, so any chromatic content
    // shows with at least 0.7; all zero without chromatic weight.
    AmbientColorAccumulator::Resolved target() const;

    // The twelve band targets, top first: energy min(w / (0.2 n), 1) for a band with weight w
    // over n visited cells (no floor); all zero for a band without chromatic weight.
    QList<AmbientColorAccumulator::Resolved> bandTargets() const;

    int visitedCells() const { return m_visited; }

    // Starts a new pass: forgets every cell but keeps the remembered chroma of the colours seen,
    // so that a sampler reusing one accumulation converts each colour only once.
    void reset();

private:
    // The Oklab chroma of one colour, remembered because a screen repeats a few palette
    // colours many times and the conversion costs a power and a cube root per component.
    //
    // An open-addressing table (linear probing): a colour once converted stays until the table
    // is three quarters full, when it starts over empty. Unlike a direct-mapped cache, two
    // colours that hash alike never evict each other on every cell.
    static constexpr std::size_t chromaCacheSize = 1024;
    struct ChromaEntry {
        quint64 rgb = 0;  // QRgba64 of the colour
        bool used = false;
        bool chromatic = false;
        double a = 0;
        double b = 0;
    };

    // Adds `color` with `weight` when it is a valid, chromatic colour.
    void addColor(int band, const QColor& color, double weight);
    const ChromaEntry& chromaOf(const QColor& color);

    AmbientColorAccumulator m_overall;
    std::array<AmbientColorAccumulator, bandCount> m_bands{};
    std::array<int, bandCount> m_bandCells{};
    int m_visited = 0;
    std::array<ChromaEntry, chromaCacheSize> m_chromaCache{};
    std::size_t m_chromaCacheUsed = 0;
};
