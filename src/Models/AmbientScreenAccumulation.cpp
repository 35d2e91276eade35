#include "Models/AmbientScreenAccumulation.h"

#include <algorithm>

int AmbientScreenAccumulation::bandOfRow(int row, int rows)
{
    if (rows < 1 || row < 0)
        return 0;
    return std::min(int(qint64(row) * bandCount / rows), bandCount - 1);
}

void AmbientScreenAccumulation::reset()
{
    m_overall = {};
    m_bands = {};
    m_bandCells = {};
    m_visited = 0;
}

void AmbientScreenAccumulation::addCell(int band, const std::optional<QColor>& foreground,
                                        const std::optional<QColor>& background)
{
    band = std::clamp(band, 0, bandCount - 1);
    ++m_visited;
    ++m_bandCells[size_t(band)];
    if (foreground)
        addColor(band, *foreground, foregroundWeight);
    if (background)
        addColor(band, *background, backgroundWeight);
}

void AmbientScreenAccumulation::addColor(int band, const QColor& color, double weight)
{
    if (!color.isValid())
        return;
    const ChromaEntry& entry = chromaOf(color);
    if (!entry.chromatic)
        return;
    m_overall.add(entry.a, entry.b, weight);
    m_bands[size_t(band)].add(entry.a, entry.b, weight);
}

const AmbientScreenAccumulation::ChromaEntry& AmbientScreenAccumulation::chromaOf(const QColor& color)
{
    // Keyed by all 16 bits of each component, so no two colours share an entry. MurmurHash3's
    // finaliser spreads those bits over the slot number.
    const QColor rgb = color.toRgb();
    const quint64 key = quint64(rgb.rgba64());
    quint64 hash = key;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    static_assert((chromaCacheSize & (chromaCacheSize - 1)) == 0, "the slot mask needs a power of two");
    std::size_t slot = std::size_t(hash) & (chromaCacheSize - 1);
    while (m_chromaCache[slot].used) {
        if (m_chromaCache[slot].rgb == key)
            return m_chromaCache[slot];
        slot = (slot + 1) & (chromaCacheSize - 1);
    }
    if (m_chromaCacheUsed >= chromaCacheSize * 3 / 4) {
        m_chromaCache.fill(ChromaEntry{});
        m_chromaCacheUsed = 0;
        slot = std::size_t(hash) & (chromaCacheSize - 1);
    }
    ++m_chromaCacheUsed;
    const AmbientColorAccumulator::Oklab lab = AmbientColorAccumulator::oklab(rgb.redF(), rgb.greenF(), rgb.blueF());
    ChromaEntry& entry = m_chromaCache[slot];
    entry = ChromaEntry{key, true, AmbientColorAccumulator::chroma(lab.a, lab.b) >= minimumChroma, lab.a, lab.b};
    return entry;
}

AmbientColorAccumulator::Resolved AmbientScreenAccumulation::target() const
{
    if (!(m_overall.totalWeight > 0) || m_visited <= 0)
        return {};
    const double coverage = m_overall.totalWeight / (fullCoverageShare * m_visited);
    return m_overall.resolved(0.7 + 0.3 * std::min(coverage, 1.0));
}

QList<AmbientColorAccumulator::Resolved> AmbientScreenAccumulation::bandTargets() const
{
    QList<AmbientColorAccumulator::Resolved> targets;
    targets.reserve(bandCount);
    for (int band = 0; band < bandCount; ++band) {
        const AmbientColorAccumulator& accumulator = m_bands[size_t(band)];
        const int cells = m_bandCells[size_t(band)];
        if (accumulator.totalWeight > 0 && cells >= 1)
            targets.append(accumulator.resolved(std::min(accumulator.totalWeight / (fullCoverageShare * cells), 1.0)));
        else
            targets.append(AmbientColorAccumulator::Resolved{});
    }
    return targets;
}
