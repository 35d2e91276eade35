#include "Services/AmbientTerminalColorSampler.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using Resolved = AmbientColorAccumulator::Resolved;

// The blend factor of the first smoothing step, which assumes 0.4 s since the last sample.
const double firstStep = 1 - std::exp(-1.0);

// A sampler of a real 80 × 24 terminal view, fed with bytes, on a hand-driven clock.
class SamplerTest : public ::testing::Test {
protected:
    SamplerTest()
    {
        view.emulator().resize(80, 24);
        sampler.onChange = [this](const AmbientTerminalColor& color) { published.append(color); };
    }

    // Output reaches the screen and the sampler is told, as the controller does.
    void show(const QByteArray& bytes)
    {
        view.feed(bytes);
        sampler.requestOutputPass();
    }

    // The target tint of `color` drawn as a background (or foreground) at `energy`.
    Resolved tint(TerminalColor color, double energy, TerminalPalette::Role role = TerminalPalette::Role::Background)
    {
        const QColor drawn = view.mapColor(color, role);
        const auto lab = AmbientColorAccumulator::oklab(drawn.redF(), drawn.greenF(), drawn.blueF());
        return {lab.a, lab.b, energy};
    }

    // Waits until the tint has settled and no pass is pending (bounded).
    void settle()
    {
        for (int i = 0; i < 100 && sampler.hasPendingPass(); ++i)
            clock.advance(350ms);
        ASSERT_FALSE(sampler.hasPendingPass());
    }

    ManualClock clock;
    TerminalView view{clock};
    bool visible = true;
    AmbientTerminalColorSampler sampler{&view, clock, [this] { return visible; }};
    QList<AmbientTerminalColor> published;
};

Resolved scaled(Resolved value, double factor)
{
    return {value.a, value.b, value.energy * factor};
}

Resolved mix(const Resolved& x, double wx, const Resolved& y, double wy, double energy)
{
    return {(x.a * wx + y.a * wy) / (wx + wy), (x.b * wx + y.b * wy) / (wx + wy), energy};
}

void expectNear(const AmbientTerminalColor& actual, const AmbientTerminalColor& expected)
{
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.redF() - b.redF()) < 1e-4 && std::abs(a.greenF() - b.greenF()) < 1e-4
            && std::abs(a.blueF() - b.blueF()) < 1e-4 && a.alpha() == b.alpha();
    };
    EXPECT_NEAR(actual.energy, expected.energy, 1e-9);
    EXPECT_TRUE(near(actual.color, expected.color)) << actual.color.name().toStdString() << " vs "
                                                    << expected.color.name().toStdString();
    ASSERT_EQ(actual.bands.size(), expected.bands.size());
    for (qsizetype i = 0; i < actual.bands.size(); ++i) {
        SCOPED_TRACE("band " + std::to_string(i));
        EXPECT_NEAR(actual.bands[i].energy, expected.bands[i].energy, 1e-9);
        EXPECT_TRUE(near(actual.bands[i].color, expected.bands[i].color));
    }
}

} // namespace

TEST_F(SamplerTest, aSaturatedScreenIsPublishedAfterTheOutputDelayAndSettlesOnItsTint)
{
    const TerminalColor red = TerminalColor::palette(1);
    show("\x1b[41m\x1b[2J");  // every cell takes the red background
    clock.advance(79ms);
    EXPECT_TRUE(published.isEmpty());
    clock.advance(1ms);

    // Coverage 12.5 gives the target full energy; the first step moves 63 % of the way there
    // and takes the target's chroma at once.
    ASSERT_EQ(published.size(), 1);
    const Resolved step = tint(red, firstStep);
    expectNear(published.first(), AmbientTerminalColor::make(step, QList<Resolved>(12, step)));
    EXPECT_EQ(sampler.value(), published.first());

    // Follow-up passes every 0.35 s carry it to full energy, then stop.
    settle();
    EXPECT_GT(published.size(), 2);
    EXPECT_GT(published.last().energy, 0.98);
    EXPECT_LE(published.last().energy, 1.0);
    const qsizetype count = published.size();
    clock.advance(5s);
    EXPECT_EQ(published.size(), count);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(SamplerTest, bandsAndEnergyFollowWhereAndHowMuchColourIsShown)
{
    const TerminalColor red = TerminalColor::palette(1);
    const TerminalColor green = TerminalColor::palette(2);
    // Row 0: eight red characters. Row 23: a green background across the whole line.
    show("\x1b[H\x1b[31mXXXXXXXX\x1b[0m\x1b[24;1H\x1b[42m\x1b[K\x1b[0m");
    clock.advance(80ms);
    ASSERT_EQ(published.size(), 1);

    // 80 columns are visited every second column: 40 cells a row, 960 in all. Row 0 gives four
    // red foregrounds (weight 1 each), row 23 forty green backgrounds (weight 2.5 each).
    const double weight = 4 + 100;
    const Resolved target = mix(tint(red, 0, TerminalPalette::Role::Foreground), 4, tint(green, 0), 100,
                                0.7 + 0.3 * std::min(weight / (0.2 * 960), 1.0));
    QList<Resolved> bands(12);
    bands[0] = tint(red, 4 / (0.2 * 80) * firstStep, TerminalPalette::Role::Foreground);  // rows 0 and 1
    bands[11] = tint(green, firstStep);                                                    // rows 22 and 23
    expectNear(published.first(), AmbientTerminalColor::make(scaled(target, firstStep), bands));
    for (int band = 1; band < 11; ++band)
        EXPECT_EQ(published.first().bands[band], AmbientTerminalColor::Band::neutral()) << band;
}

TEST_F(SamplerTest, screenSizeDecidesTheBandsAndTheSampleGrid)
{
    struct Case {
        const char* name;
        int columns;
        int rows;
        QByteArray output;
        QList<int> colouredBands;  // empty: nothing is seen at all
    };
    const std::vector<Case> cases{
        {"a 6-row screen fills every second band", 80, 6, "\x1b[41m\x1b[2J", {0, 2, 4, 6, 8, 10}},
        {"100 rows are visited every second row", 90, 100, "\x1b[2;1H\x1b[41m\x1b[K", {}},
        {"90 columns are visited every third column", 90, 100, "\x1b[1;2H\x1b[41m  ", {}},
        {"a visited row of a tall screen", 90, 100, "\x1b[3;1H\x1b[41m\x1b[K", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        TerminalView view(clock);
        view.emulator().resize(c.columns, c.rows);
        AmbientTerminalColorSampler sampler(&view, clock, [] { return true; });
        view.feed(c.output);
        sampler.requestOutputPass();
        clock.advance(80ms);
        if (c.colouredBands.isEmpty()) {
            EXPECT_EQ(sampler.value(), AmbientTerminalColor::neutral());
            continue;
        }
        ASSERT_EQ(sampler.value().bands.size(), 12);
        for (int band = 0; band < 12; ++band)
            EXPECT_EQ(sampler.value().bands[band].energy > 0, c.colouredBands.contains(band)) << band;
    }
}

TEST_F(SamplerTest, greyAndDefaultColoursNeverCount)
{
    // A grey background, bright black, white text and plain text: no chroma of 0.12 anywhere.
    show("\x1b[48;2;128;128;128m\x1b[2J\x1b[100mgrey\x1b[37;40mwhite\x1b[0mplain");
    clock.advance(80ms);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(sampler.value(), AmbientTerminalColor::neutral());
    EXPECT_FALSE(sampler.hasPendingPass()) << "a quiet screen schedules no follow-up";
}

TEST_F(SamplerTest, outputRequestsCoalesceIntoOnePassPerDelay)
{
    show("\x1b[44m\x1b[2J");
    clock.advance(50ms);
    show("more");
    clock.advance(30ms);
    ASSERT_EQ(published.size(), 1) << "the pending pass is not pushed back by more output";

    // Output while a follow-up pass waits brings the next pass forward to 0.08 s.
    ASSERT_TRUE(sampler.hasPendingPass());
    clock.advance(100ms);
    show("\x1b[0m\x1b[2J");
    clock.advance(80ms);
    ASSERT_EQ(published.size(), 2);
    EXPECT_LT(published.last().energy, published.first().energy);
}

TEST_F(SamplerTest, fadingColoursEndOnTheNeutralTint)
{
    show("\x1b[42m\x1b[2J");
    clock.advance(80ms);
    settle();
    show("\x1b[0m\x1b[2J");
    settle();
    ASSERT_GE(published.size(), 3);
    EXPECT_EQ(published.last(), AmbientTerminalColor::neutral());
    EXPECT_GT(published[published.size() - 2].energy, 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(SamplerTest, switchingOffCancelsThePassAndPublishesNeutralOnce)
{
    show("\x1b[45m\x1b[2J");
    clock.advance(80ms);
    ASSERT_EQ(published.size(), 1);
    show("x");  // a pass is pending

    sampler.setEnabled(false);
    sampler.setEnabled(false);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.last(), AmbientTerminalColor::neutral());
    EXPECT_FALSE(sampler.hasPendingPass());
    show("y");
    clock.advance(2s);
    EXPECT_EQ(published.size(), 2) << "nothing runs while sampling is off";

    // Switching on samples again from a fresh start.
    sampler.setEnabled(true);
    clock.advance(80ms);
    ASSERT_EQ(published.size(), 3);
    EXPECT_NEAR(published.last().energy, firstStep, 1e-9);

    // A sampler switched off before anything was published publishes nothing.
    AmbientTerminalColorSampler quiet(&view, clock, [] { return true; });
    int calls = 0;
    quiet.onChange = [&](const AmbientTerminalColor&) { ++calls; };
    quiet.setEnabled(false);
    EXPECT_EQ(calls, 0);
}

TEST_F(SamplerTest, anInvisibleScreenIsNotReadButATintKeepsBeingRetried)
{
    visible = false;
    show("\x1b[46m\x1b[2J");
    clock.advance(80ms);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_FALSE(sampler.hasPendingPass()) << "nothing smoothed, nothing to retry";

    visible = true;
    show("x");
    clock.advance(80ms);
    ASSERT_EQ(published.size(), 1);
    visible = false;
    clock.advance(3500ms);
    EXPECT_EQ(published.size(), 1);
    EXPECT_TRUE(sampler.hasPendingPass()) << "retried every 0.35 s while a tint is shown";
    visible = true;
    clock.advance(350ms);
    EXPECT_EQ(published.size(), 2);
}
