// The cost of one full frame of the terminal painter (the CPU renderer) on a 120 × 40 screen,
// with the glyph cache warm as it is in a running terminal: plain Latin text, SGR-coloured
// text, text with CJK and colour emoji (which used to be shaped and decoded again for every
// cell of every frame), text in every attribute (faint, underline styles in colour, overline,
// strike-through, hyperlinks), short lines (a flood of seq-style output), and the screen a
// full-screen program leaves after writing short words in random 256-colour foregrounds at
// random places. A frame should stay well under a display refresh interval (16 ms).
#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalPainter.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

constexpr int columns = 120;
constexpr int rows = 40;

QByteArray screenOf(int kind)
{
    static const QString words[] = {QStringLiteral("terminal "), QStringLiteral("\u4E2D\u6587\u5B57 "),
                                    QStringLiteral("\U0001F600\U0001F680 "), QStringLiteral("r\u00E9sum\u00E9 ")};
    QByteArray bytes = "\x1b[H";
    if (kind == 5) {
        // Words in random colours at random places, some overwriting others.
        static const char* const randomWords[] = {"alpha", "beta", "gamma", "delta", "terminal", "render", "quick", "brown", "fox"};
        std::mt19937 random(42);
        const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        for (int write = 0; write < 600; ++write)
            bytes += "\x1b[" + QByteArray::number(1 + pick(rows)) + ';' + QByteArray::number(1 + pick(columns - 10)) + "H\x1b[38;5;"
                + QByteArray::number(pick(256)) + 'm' + randomWords[pick(9)];
        return bytes + "\x1b[m";
    }
    if (kind == 4) {
        // Short lines, as the output of seq or a listing scrolls by.
        for (int row = 0; row < rows; ++row)
            bytes += QByteArray::number(1000000 + row * 7919) + "\r\n";
        return bytes;
    }
    for (int row = 0; row < rows; ++row) {
        QString line;
        int width = 0;
        for (int word = 0; width < columns - 12; ++word) {
            const QString& text = kind == 2 ? words[(row + word) % 4] : words[0];
            if (kind == 1)
                line += QStringLiteral("\x1b[38;5;%1m").arg((row * 7 + word) % 256);
            if (kind == 3) {
                static const QString attributes[] = {
                    QStringLiteral("\x1b[2m"), QStringLiteral("\x1b[4:3;58;5;196m"), QStringLiteral("\x1b[4:4;58;2;0;200;0m"),
                    QStringLiteral("\x1b[4:5m"), QStringLiteral("\x1b[53;9m"), QStringLiteral("\x1b]8;;https://example.org/\x1b\\"),
                    QStringLiteral("\x1b[4:2m"), QStringLiteral("\x1b[0m\x1b]8;;\x1b\\")};
                line += attributes[(row + word) % 8];
            }
            line += text;
            width += text == words[1] ? 7 : text == words[2] ? 5 : static_cast<int>(text.size());
        }
        bytes += line.toUtf8() + "\x1b[m\r\n";
    }
    return bytes;
}

void paintFrames(benchmark::State& state)
{
    ManualClock clock;
    TerminalView view(clock);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view.setTerminalFont(font);
    view.emulator().resize(columns, rows + 1);
    view.feed(screenOf(static_cast<int>(state.range(0))));
    TerminalPainter::Style style;
    style.font = font;
    style.cellSize = view.cellSize();
    style.ascent = QFontMetricsF(font).ascent();
    style.foreground = view.foregroundColor();
    style.background = view.backgroundColor();
    style.caret = view.caretColor();
    style.selection = QColor(70, 110, 180);
    TerminalPainter painter(style);
    QImage image(static_cast<int>(style.cellSize.width() * columns) + 1, static_cast<int>(style.cellSize.height() * rows) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter qp(&image);
        painter.paint(qp, image.rect(), view);
    }
    state.counters["glyphs"] = static_cast<double>(painter.cachedGlyphCount());
}

} // namespace

static void BM_PaintFullFrame(benchmark::State& state)
{
    paintFrames(state);
}
// 0: Latin, 1: SGR colours, 2: CJK + emoji + accented Latin, 3: every attribute, 4: short lines,
// 5: coloured words at random places
BENCHMARK(BM_PaintFullFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
