#pragma once

#include "Models/AmbientColorAccumulator.h"
#include "Models/AmbientScreenAccumulation.h"
#include "Models/AmbientTerminalColor.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class TerminalView;

// Samples the colours a terminal shows for the ambient reflection of the sidebar.
//
// The owning controller asks for a pass after output, scrolling, a change of size and a change
// of appearance (requestOutputPass()). A pass runs 0.08 s later, reads a grid of cells of the
// visible screen (at most about 40 rows by 30 columns of a large screen), reduces their
// chromatic colours to a target tint with twelve horizontal bands (AmbientScreenAccumulation)
// and moves a smoothed tint towards it with a time constant of 0.4 s. Whenever the smoothed tint
// has moved enough to be seen it is published: `value` changes and onChange is called. While the
// tint has not settled, follow-up passes run every 0.35 s; once it has, they stop.
//
// Requests coalesce: while an output pass is pending, more requests do nothing, so a burst of
// output costs one pass per 0.08 s. Switching sampling off cancels the pending pass, forgets the
// smoothed state and publishes the neutral colour once.
//
// The view is held weakly; every delay runs on the given Clock. Main thread only.
class AmbientTerminalColorSampler final {
public:
    static constexpr std::chrono::milliseconds outputDelay{80};
    static constexpr std::chrono::milliseconds settleDelay{350};
    // The time constant of the smoothing, and the time assumed before the first sample.
    static constexpr double smoothingSeconds = 0.4;
    // A pass visits at most about this many rows and columns of a large screen.
    static constexpr int sampledRows = 40;
    static constexpr int sampledColumns = 30;

    // Whether sampling is worth doing now (something of the application is on screen).
    using VisibilityTest = std::function<bool()>;

    // A sampler of `view`'s screen, enabled, publishing nothing yet. `isScreenVisible` defaults
    // to isAnythingOnScreen(). `clock` must outlive the sampler.
    AmbientTerminalColorSampler(TerminalView* view, Clock& clock, VisibilityTest isScreenVisible = {});
    ~AmbientTerminalColorSampler();
    AmbientTerminalColorSampler(const AmbientTerminalColorSampler&) = delete;
    AmbientTerminalColorSampler& operator=(const AmbientTerminalColorSampler&) = delete;

    // True when the application is not hidden and at least one of its windows is visible.
    static bool isAnythingOnScreen();

    // Called with each published value; set by the owner.
    std::function<void(const AmbientTerminalColor&)> onChange;

    // The last published value; neutral until something chromatic was sampled.
    const AmbientTerminalColor& value() const { return m_value; }
    bool isEnabled() const { return m_isEnabled; }

    // Turns sampling on (a pass follows after 0.08 s) or off (see the class comment). Nothing
    // when the flag does not change.
    void setEnabled(bool enabled);
    // After terminal activity: unless sampling is off or an output pass is pending, a pass
    // 0.08 s from now, replacing a pending follow-up pass.
    void requestOutputPass();

    void setVisibilityTest(VisibilityTest isScreenVisible);

    // Whether a pass is scheduled.
    bool hasPendingPass() const { return m_pendingPass.has_value(); }

    // Two tints are close when a and b differ by at most 0.004, the energies by at most 0.01,
    // and either both energies are 0 or neither is.
    static bool isClose(const AmbientColorAccumulator::Resolved& x, const AmbientColorAccumulator::Resolved& y);

private:
    enum class Pass { output, settle };
    using Resolved = AmbientColorAccumulator::Resolved;

    void schedule(Pass pass, std::chrono::milliseconds delay);
    void cancelPendingPass();
    void settleOrStop();
    void runPass();
    void smoothTowards(const Resolved& target, const QList<Resolved>& bandTargets);
    bool takeMeaningfulMove();
    double uptimeSeconds() const;

    TerminalView* view() const;

    QPointer<TerminalView> m_view;
    Clock& m_clock;
    VisibilityTest m_isScreenVisible;
    AmbientTerminalColor m_value = AmbientTerminalColor::neutral();

    Resolved m_smoothed;
    Resolved m_published;
    QList<Resolved> m_smoothedBands;
    QList<Resolved> m_publishedBands;
    // Seconds of the clock's monotonic time at the last smoothing step or quiet pass.
    std::optional<double> m_lastSampleTime;
    Resolved m_previousTarget;
    QList<Resolved> m_previousTargetBands;

    // Reused by every pass, so colours converted once stay remembered.
    AmbientScreenAccumulation m_screen;

    std::optional<Pass> m_pendingPass;
    std::unique_ptr<ClockTimer> m_pendingWork;
    bool m_isEnabled = true;
};
