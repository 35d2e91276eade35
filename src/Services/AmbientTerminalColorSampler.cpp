#include "Services/AmbientTerminalColorSampler.h"

#include "Platform/Clock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

using Resolved = AmbientColorAccumulator::Resolved;

constexpr double closeChroma = 0.004;
constexpr double closeEnergy = 0.01;
// Below this a fading tint is dropped, so it ends on the neutral colour instead of creeping.
constexpr double vanishingEnergy = 0.01;

bool isAllZero(const QList<Resolved>& list)
{
    return std::all_of(list.begin(), list.end(), [](const Resolved& value) { return value.isZero(); });
}

Resolved at(const QList<Resolved>& list, qsizetype index)
{
    return index < list.size() ? list[index] : Resolved{};
}

// Moves `current` by `k` of the way towards `target`. A tint that had no energy takes the
// target's chroma at once, so a new colour never fades in from grey through other hues.
Resolved blend(const Resolved& current, const Resolved& target, double k)
{
    Resolved result;
    result.energy = current.energy + k * (target.energy - current.energy);
    if (current.energy > 0) {
        result.a = current.a + k * (target.a - current.a);
        result.b = current.b + k * (target.b - current.b);
    } else {
        result.a = target.a;
        result.b = target.b;
    }
    if (target.energy == 0 && result.energy < vanishingEnergy)
        return {};
    return result;
}

} // namespace

AmbientTerminalColorSampler::AmbientTerminalColorSampler(TerminalView* view, Clock& clock, VisibilityTest isScreenVisible)
    : m_view(view)
    , m_clock(clock)
    , m_isScreenVisible(isScreenVisible ? std::move(isScreenVisible) : VisibilityTest(&isAnythingOnScreen))
    , m_pendingWork(clock.createTimer())
{
    // The timer belongs to the sampler, so a pass can never run after the sampler is gone.
    m_pendingWork->setSingleShot(true);
    m_pendingWork->setCallback([this] {
        m_pendingPass.reset();
        runPass();
    });
}

AmbientTerminalColorSampler::~AmbientTerminalColorSampler() = default;

bool AmbientTerminalColorSampler::isAnythingOnScreen()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationHidden)
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* window) { return window->isVisible(); });
}

void AmbientTerminalColorSampler::setVisibilityTest(VisibilityTest isScreenVisible)
{
    m_isScreenVisible = isScreenVisible ? std::move(isScreenVisible) : VisibilityTest(&isAnythingOnScreen);
}

bool AmbientTerminalColorSampler::isClose(const Resolved& x, const Resolved& y)
{
    return std::abs(x.a - y.a) <= closeChroma && std::abs(x.b - y.b) <= closeChroma
        && std::abs(x.energy - y.energy) <= closeEnergy && ((x.energy == 0) == (y.energy == 0));
}

TerminalView* AmbientTerminalColorSampler::view() const
{
    return m_view.data();
}

double AmbientTerminalColorSampler::uptimeSeconds() const
{
    return double(m_clock.monotonicMilliseconds()) / 1000.0;
}

// Scheduling.

void AmbientTerminalColorSampler::schedule(Pass pass, std::chrono::milliseconds delay)
{
    m_pendingWork->stop();
    m_pendingPass = pass;
    m_pendingWork->start(delay);
}

void AmbientTerminalColorSampler::cancelPendingPass()
{
    m_pendingWork->stop();
    m_pendingPass.reset();
}

void AmbientTerminalColorSampler::requestOutputPass()
{
    if (!m_isEnabled || m_pendingPass == Pass::output)
        return;
    schedule(Pass::output, outputDelay);
}

void AmbientTerminalColorSampler::settleOrStop()
{
    if (m_smoothed.isZero())
        return;
    if (!m_pendingPass)
        schedule(Pass::settle, settleDelay);
}

void AmbientTerminalColorSampler::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    if (enabled) {
        if (m_pendingPass != Pass::output)
            schedule(Pass::output, outputDelay);
        return;
    }
    cancelPendingPass();
    m_smoothed = {};
    m_published = {};
    m_previousTarget = {};
    m_smoothedBands.clear();
    m_publishedBands.clear();
    m_previousTargetBands.clear();
    m_lastSampleTime.reset();
    if (m_value != AmbientTerminalColor::neutral()) {
        m_value = AmbientTerminalColor::neutral();
        if (onChange)
            onChange(m_value);
    }
}

// A pass.

void AmbientTerminalColorSampler::runPass()
{
    TerminalView* terminal = view();
    if (!m_isEnabled || !terminal)
        return;
    if (!m_isScreenVisible()) {
        settleOrStop();
        return;
    }
    const int rows = terminal->rows();
    const int columns = terminal->columns();
    if (rows < 1 || columns < 1) {
        settleOrStop();
        return;
    }

    // A grid of sample cells rather than every cell keeps a pass cheap on a large screen.
    const int rowStride = rows >= sampledRows ? rows / sampledRows : 1;
    const int columnStride = columns >= sampledColumns ? columns / sampledColumns : 1;
    AmbientScreenAccumulation& screen = m_screen;
    screen.reset();
    for (int row = 0; row < rows; row += rowStride) {
        const TerminalLine* line = terminal->viewportLine(row);
        if (!line)
            continue;
        const int band = AmbientScreenAccumulation::bandOfRow(row, rows);
        const int end = std::min(columns, line->columns());
        for (int column = 0; column < end; column += columnStride) {
            const TerminalCell& cell = line->cell(column);
            std::optional<QColor> foreground;
            std::optional<QColor> background;
            if (!cell.foreground.isDefault())
                foreground = terminal->mapColor(cell.foreground, TerminalPalette::Role::Foreground,
                                                cell.has(TerminalAttribute::Bold));
            if (!cell.background.isDefault())
                background = terminal->mapColor(cell.background, TerminalPalette::Role::Background);
            screen.addCell(band, foreground, background);
        }
    }

    const Resolved target = screen.target();
    const QList<Resolved> bandTargets = screen.bandTargets();
    if (target.energy == 0 && m_smoothed.energy == 0 && isAllZero(m_smoothedBands)) {
        // A quiet screen: nothing to publish, but the next sample measures its time from here.
        m_lastSampleTime = uptimeSeconds();
    } else {
        smoothTowards(target, bandTargets);
    }

    bool settled = isClose(target, m_previousTarget) && isClose(m_smoothed, target);
    const qsizetype bandCount = std::max({m_smoothedBands.size(), bandTargets.size(), m_previousTargetBands.size()});
    for (qsizetype i = 0; settled && i < bandCount; ++i) {
        const Resolved bandTarget = at(bandTargets, i);
        settled = isClose(bandTarget, at(m_previousTargetBands, i)) && isClose(at(m_smoothedBands, i), bandTarget);
    }
    m_previousTarget = target;
    m_previousTargetBands = bandTargets;
    if (!settled && !m_pendingPass)
        schedule(Pass::settle, settleDelay);
}

void AmbientTerminalColorSampler::smoothTowards(const Resolved& target, const QList<Resolved>& bandTargets)
{
    const double now = uptimeSeconds();
    const double elapsed = m_lastSampleTime ? std::max(0.0, now - *m_lastSampleTime) : smoothingSeconds;
    m_lastSampleTime = now;
    const double k = 1 - std::exp(-elapsed / smoothingSeconds);

    m_smoothed = blend(m_smoothed, target, k);
    if (m_smoothedBands.size() != bandTargets.size())
        m_smoothedBands = QList<Resolved>(bandTargets.size());
    for (qsizetype i = 0; i < bandTargets.size(); ++i)
        m_smoothedBands[i] = blend(m_smoothedBands[i], bandTargets[i], k);

    if (takeMeaningfulMove()) {
        m_value = AmbientTerminalColor::make(m_smoothed, m_smoothedBands);
        if (onChange)
            onChange(m_value);
    }
}

bool AmbientTerminalColorSampler::takeMeaningfulMove()
{
    bool moved = !isClose(m_smoothed, m_published) || m_smoothedBands.size() != m_publishedBands.size();
    for (qsizetype i = 0; !moved && i < m_smoothedBands.size(); ++i)
        moved = !isClose(m_smoothedBands[i], m_publishedBands[i]);
    if (!moved)
        return false;
    m_published = m_smoothed;
    m_publishedBands = m_smoothedBands;
    return true;
}
