#include "Platform/TerminalView/TerminalGpuSurface.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalBlinker.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

class TerminalGpuSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        if (!TerminalGpuSurface::canRun(&reason)) {
            // The offscreen platform has no OpenGL; the run on a private X server must have it.
            if (qEnvironmentVariableIsSet("QUILLORA_REQUIRE_OPENGL"))
                FAIL() << "no OpenGL: " << reason.toStdString();
            GTEST_SKIP() << "no OpenGL here: " << reason.toStdString();
        }
        view = std::make_unique<TerminalView>(clock);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(16);
        view->setTerminalFont(font);
        view->setBackgroundColor(QColor(10, 20, 30));
        view->setForegroundColor(QColor(220, 220, 220));
        view->setCaretColor(QColor(0, 200, 0));
        const QSizeF cell = view->cellSize();
        view->resize(static_cast<int>(std::ceil(cell.width() * 30)) + 1, static_cast<int>(cell.height() * 6) + 1);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QImage draw(TerminalRenderer renderer)
    {
        QString error;
        EXPECT_TRUE(view->setRendererMode(renderer, &error)) << error.toStdString();
        EXPECT_EQ(view->isGpuRendererInUse(), renderer == TerminalRenderer::Gpu);
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Share of the pixels of `area` in `a` with no close match within one pixel in `b`: the
    // two renderers place glyph edges a subpixel apart, but shapes, colours and places agree.
    static double difference(const QImage& a, const QImage& b, const QRect& area)
    {
        return std::max(oneWay(a, b, area), oneWay(b, a, area));
    }
    static double oneWay(const QImage& a, const QImage& b, const QRect& area)
    {
        const auto close = [](QRgb p, QRgb q) {
            return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) <= 96;
        };
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy)
                    for (int dx = -1; dx <= 1 && !matched; ++dx)
                        matched = b.rect().contains(x + dx, y + dy) && close(a.pixel(x, y), b.pixel(x + dx, y + dy));
                if (!matched)
                    ++differing;
            }
        }
        return static_cast<double>(differing) / (area.width() * area.height());
    }

    QRect rowArea(int row, int firstColumn, int columns) const
    {
        return view->cellRect({row, firstColumn}).united(view->cellRect({row, firstColumn + columns - 1})).toRect().adjusted(0, 0, -1, -1);
    }

    ManualClock clock;
    std::unique_ptr<TerminalView> view;
};

TEST_F(TerminalGpuSurfaceTest, DrawsWhatTheCpuRendererDraws)
{
    view->feed(QByteArray("plain \x1b[1mbold\x1b[m \x1b[4munder\x1b[m\r\n"
                          "\x1b[38;5;196mred\x1b[m \x1b[48;2;200;0;0m  bg  \x1b[m \x1b[7mrev\x1b[m\r\n"
                          "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xe2\x94\x80\xe2\x94\x80\r\n"
                          "\x1b[?5h"));
    view->feed(QByteArray("\x1b[?5l"));
    view->selectAll();
    view->clearSelection();
    const QImage cpu = draw(TerminalRenderer::Cpu);
    const QImage gpu = draw(TerminalRenderer::Gpu);
    ASSERT_EQ(cpu.size(), gpu.size());
    if (qEnvironmentVariableIsSet("QUILLORA_GPU_IMAGES")) {
        cpu.save(qEnvironmentVariable("QUILLORA_GPU_IMAGES") + QStringLiteral("/cpu.png"));
        gpu.save(qEnvironmentVariable("QUILLORA_GPU_IMAGES") + QStringLiteral("/gpu.png"));
    }

    struct Case {
        const char* what;
        QRect area;
    };
    const Case cases[] = {
        {"plain, bold and underlined text", rowArea(0, 0, 17)},
        {"colours, backgrounds and reverse", rowArea(1, 0, 14)},
        {"CJK, emoji and line drawing", rowArea(2, 0, 10)},
        {"the caret and the empty rows", QRect(0, static_cast<int>(view->cellSize().height() * 3), cpu.width(), static_cast<int>(view->cellSize().height() * 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A run of text places some stems a subpixel off the grid and blends them differently;
        // a missing or misplaced glyph, colour or background differs in far more pixels.
        EXPECT_LT(difference(cpu, gpu, c.area), 0.1);
    }
    // The background run and the caret are where they belong in the GPU picture.
    EXPECT_EQ(gpu.pixelColor(view->cellRect({1, 5}).center().toPoint()), QColor(200, 0, 0));
    EXPECT_EQ(gpu.pixelColor(view->cellRect({5, 29}).center().toPoint()), QColor(10, 20, 30));
}

TEST_F(TerminalGpuSurfaceTest, SwitchingRenderersKeepsTheScreenAndFollowsOutput)
{
    view->feedText(QStringLiteral("before the switch"));
    const QImage cpu = draw(TerminalRenderer::Cpu);
    const QImage gpu = draw(TerminalRenderer::Gpu);
    EXPECT_LT(difference(cpu, gpu, rowArea(0, 0, 17)), 0.1);

    // Output after the switch reaches the GPU picture through the frame timer.
    view->feedText(QStringLiteral("\r\nafter"));
    clock.advance(std::chrono::milliseconds(100));
    const QImage later = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(difference(gpu, later, rowArea(1, 0, 5)), 0.15) << "the new line is not drawn";

    // And back: the CPU draws the same screen again, and the surface goes with its context.
    const QImage back = draw(TerminalRenderer::Cpu);
    EXPECT_LT(difference(later, back, rowArea(1, 0, 5)), 0.1);
    EXPECT_EQ(view->findChild<TerminalGpuSurface*>(), nullptr);

    // Output and a new size while the CPU draws reach a new surface when the GPU draws again.
    view->feedText(QStringLiteral("\r\nagain"));
    view->resize(view->width(), view->height() + static_cast<int>(view->cellSize().height()));
    const QImage cpuAgain = draw(TerminalRenderer::Cpu);
    const QImage gpuAgain = draw(TerminalRenderer::Gpu);
    ASSERT_EQ(view->findChildren<TerminalGpuSurface*>().size(), 1);
    EXPECT_EQ(view->findChild<TerminalGpuSurface*>()->size(), view->size());
    EXPECT_LT(difference(cpuAgain, gpuAgain, view->rect().adjusted(0, 0, -1, -1)), 0.1);

    // Letting the GPU renderer go (its window closed) frees the surface.
    view->releaseGpuRenderer();
    EXPECT_FALSE(view->isGpuRendererInUse());
    EXPECT_EQ(view->findChild<TerminalGpuSurface*>(), nullptr);
}

TEST_F(TerminalGpuSurfaceTest, DrawsEveryAttributeImageAndCursorAsTheCpuRendererDoes)
{
    // Two images: a sixel (red over blue, 40 by 12 pixels) and a kitty RGB image (2 by 2).
    const QByteArray kitty = QByteArray::fromHex("ff000000ff000000ffffffff").toBase64();
    view->feed(QByteArray("\x1b[2mfaint\x1b[m \x1b[8mhidden\x1b[m \x1b[53mover\x1b[m \x1b[9mstrike\x1b[m\r\n"
                          "\x1b[4;58;2;255;0;0msingle\x1b[m \x1b[4:2;58;2;255;0;0mdouble\x1b[m \x1b[4mplain\x1b[m\r\n"
                          "\x1b[4:3;58;5;46mcurl\x1b[m \x1b[4:4;58;2;255;0;0mdotted\x1b[m \x1b[4:5;58;2;255;0;0mdashed\x1b[m\r\n"
                          "\x1b[5mblink\x1b[m \x1b]8;;https://example.org/\x1b\\link\x1b]8;;\x1b\\ \x1b[4:3m\xe4\xb8\xad\x1b[m\r\n"
                          "\x1bPq#0;2;100;0;0#1;2;0;0;100#0!40~-#1!40~\x1b\\ \x1b_Ga=T,f=24,s=2,v=2;")
               + kitty + QByteArray("\x1b\\\x1b[5 q"));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    const QImage cpu = draw(TerminalRenderer::Cpu);
    const QImage gpu = draw(TerminalRenderer::Gpu);
    ASSERT_EQ(cpu.size(), gpu.size());
    if (qEnvironmentVariableIsSet("QUILLORA_GPU_IMAGES")) {
        cpu.save(qEnvironmentVariable("QUILLORA_GPU_IMAGES") + QStringLiteral("/attributes-cpu.png"));
        gpu.save(qEnvironmentVariable("QUILLORA_GPU_IMAGES") + QStringLiteral("/attributes-gpu.png"));
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_LT(difference(cpu, gpu, rowArea(row, 0, 30)), 0.1) << "row " << row;

    // Decorations are placed on whole pixels by both: every pixel of the rows they take
    // matches (antialiased curves within rounding).
    TerminalPainter::Style style;
    style.font = view->terminalFont();
    style.cellSize = view->cellSize();
    style.ascent = QFontMetricsF(view->terminalFont()).ascent();
    const TerminalPainter painter(style);
    const TerminalDecorations& decorations = painter.decorations();
    using Underline = TerminalDecorations::Underline;
    struct Band {
        const char* what;
        int row;
        int column;
        int cells;
        TerminalDecorations::Band band;
    };
    const Band bands[] = {
        {"overline", 0, 13, 4, decorations.overline()},
        {"strike-through", 0, 18, 6, decorations.strike()},
        {"single underline", 1, 0, 6, decorations.underline(Underline::Single).band[0]},
        {"double underline, first line", 1, 7, 6, decorations.underline(Underline::Double).band[0]},
        {"double underline, second line", 1, 7, 6, decorations.underline(Underline::Double).band[1]},
        {"underline in the text's colour", 1, 14, 5, decorations.underline(Underline::Single).band[0]},
        {"curly underline", 2, 0, 4, decorations.underline(Underline::Curly).band[0]},
        {"dotted underline", 2, 5, 6, decorations.underline(Underline::Dotted).band[0]},
        {"dashed underline", 2, 12, 6, decorations.underline(Underline::Dashed).band[0]},
        {"hyperlink", 3, 6, 4, decorations.underline(Underline::Dashed).band[0]},
        {"curly underline of a wide character", 3, 11, 2, decorations.underline(Underline::Curly).band[0]},
    };
    const qreal cellWidth = view->cellSize().width();
    for (const Band& b : bands) {
        SCOPED_TRACE(b.what);
        const int top = static_cast<int>(view->cellRect({b.row, 0}).top()) + b.band.top;
        const int left = TerminalDecorations::columnEdge(b.column, cellWidth);
        const int right = TerminalDecorations::columnEdge(b.column + b.cells, cellWidth);
        int differing = 0;
        int inked = 0;
        for (int y = top; y < top + b.band.height; ++y) {
            for (int x = left; x < right; ++x) {
                const QRgb p = cpu.pixel(x, y);
                const QRgb q = gpu.pixel(x, y);
                inked += p != qRgb(10, 20, 30) ? 1 : 0;
                differing += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 12 ? 1 : 0;
            }
        }
        EXPECT_GE(inked, (right - left) / 2);
        // Where a pattern leaves a gap, a descender of the text may show, placed a subpixel apart.
        EXPECT_LE(differing, b.band.isPatterned() ? 2 * b.band.height : 0) << "of " << (right - left) * b.band.height;
    }

    // The images, at the same cells, the right way up; the bar cursor in its place.
    const QRectF sixel = view->cellRect({4, 0}).united(view->cellRect({4, 0}).translated(39, 11));
    EXPECT_EQ(gpu.pixelColor(QPoint(4, static_cast<int>(sixel.top()) + 2)), QColor(255, 0, 0));
    EXPECT_EQ(gpu.pixelColor(QPoint(4, static_cast<int>(sixel.top()) + 9)), QColor(0, 0, 255));
    EXPECT_LT(difference(cpu, gpu, rowArea(4, 0, 10)), 0.02) << "the sixel and the kitty image";
    EXPECT_LT(difference(cpu, gpu, rowArea(5, 0, 30)), 0.02) << "the rows the images reach into, and the cursor";
}

// Frames that take long to compose (a software OpenGL) come less often while output streams or
// floods in, so that the time goes to reading it; an echo is not held back.
TEST_F(TerminalGpuSurfaceTest, SlowFramesComeLessOftenInAFlood)
{
    using std::chrono::milliseconds;
    view->setMaximumFrameRate(60);
    QString error;
    ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Gpu, &error)) << error.toStdString();
    auto* const surface = view->findChild<TerminalGpuSurface*>();
    ASSERT_NE(surface, nullptr);
    // Every frame takes 12 ms of the clock between its paint and the window's composition.
    milliseconds composeCost(12);
    QObject::connect(surface, &QOpenGLWidget::aboutToCompose, view.get(), [&] { clock.advance(composeCost); });
    const auto drawn = [&] {
        const int frames = surface->frameCount();
        for (int i = 0; i < 200 && surface->frameCount() == frames; ++i)
            QTest::qWait(5);
        return surface->frameCount() > frames;
    };
    // A few frames of ordinary output teach the view what a frame costs.
    for (int i = 0; i < 4; ++i) {
        view->feedText(QStringLiteral("line\r\n"));
        clock.advance(milliseconds(100));
        ASSERT_TRUE(drawn());
    }

    const QByteArray flood(300 * 1024, 'x');
    clock.advance(milliseconds(1000));
    view->feed(flood);
    clock.advance(milliseconds(0));
    ASSERT_TRUE(drawn()) << "the first frame of a flood comes at once";
    const int frames = view->frameCount();
    view->feed(flood);
    clock.advance(milliseconds(50));
    EXPECT_EQ(view->frameCount(), frames) << "the next one waits for eight times a frame's cost";
    clock.advance(milliseconds(60));
    EXPECT_EQ(view->frameCount(), frames + 1);
    ASSERT_TRUE(drawn());

    // An echo right after a frame comes at the display's pace, whatever a frame costs: it is
    // what the user waits for.
    clock.advance(milliseconds(1000));
    view->feedText(QStringLiteral("a little"));
    clock.advance(milliseconds(0));
    ASSERT_TRUE(drawn());
    view->feedText(QStringLiteral(" more"));
    clock.advance(milliseconds(17));
    EXPECT_EQ(view->frameCount(), frames + 3);
    ASSERT_TRUE(drawn());

    // Output streaming in, short of a flood, waits for four times a frame's cost.
    view->feed(QByteArray(32 * 1024, 'y'));
    clock.advance(milliseconds(17));
    EXPECT_EQ(view->frameCount(), frames + 3);
    clock.advance(milliseconds(33));
    EXPECT_EQ(view->frameCount(), frames + 4);
    ASSERT_TRUE(drawn());

    // One very slow frame (a driver loaded) holds the screen still for a quarter of a second
    // at most, flood or not.
    composeCost = milliseconds(2000);
    view->feedText(QStringLiteral("slow"));
    clock.advance(milliseconds(1000));
    ASSERT_TRUE(drawn());
    composeCost = milliseconds(12);
    view->feed(flood);
    clock.advance(milliseconds(250));
    EXPECT_EQ(view->frameCount(), frames + 6);
    ASSERT_TRUE(drawn());
    view->feed(flood);
    clock.advance(milliseconds(250));
    EXPECT_EQ(view->frameCount(), frames + 7);
}

TEST_F(TerminalGpuSurfaceTest, BlinksTextAndKeepsATextureOnlyWhileItsImageIsStored)
{
    view->feed(QByteArray("\x1b[5mblink\x1b[m\r\n\x1bPq#0;2;100;0;0#0!40~-!40~\x1b\\"));
    draw(TerminalRenderer::Gpu);
    auto* surface = view->findChild<TerminalGpuSurface*>();
    ASSERT_NE(surface, nullptr);
    // Making the OpenGL window anew took the activation away; it comes back by itself.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(surface->imageTextureCount(), 1u);
    EXPECT_TRUE(view->blinker().isTextTimerActive()) << "the GPU frame reports the blinking row";

    clock.advance(TerminalBlinker::textInterval);
    const QImage hidden = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(difference(shown, hidden, rowArea(0, 0, 5)), 0.1) << "the blinking word is hidden";
    EXPECT_LT(difference(shown, hidden, rowArea(1, 0, 5)), 0.01) << "the image stays";

    // A reset drops every image: its texture goes with the next frame.
    view->feed(QByteArray("\x1b" "c"));
    clock.advance(std::chrono::milliseconds(100));
    view->grab();
    EXPECT_EQ(surface->imageTextureCount(), 0u);
    EXPECT_FALSE(view->blinker().isTextTimerActive());
}

} // namespace

namespace {

class TerminalGpuAtlasTest : public TerminalGpuSurfaceTest {};

} // namespace

TEST_F(TerminalGpuAtlasTest, KeepsDrawingRightWhileTheAtlasGrows)
{
    ASSERT_TRUE(view->setRendererMode(TerminalRenderer::Gpu));
    auto* surface = view->findChild<TerminalGpuSurface*>();
    ASSERT_NE(surface, nullptr);
    TerminalPainter::Style style;
    style.font = view->terminalFont();
    style.cellSize = view->cellSize();
    style.ascent = QFontMetricsF(view->terminalFont()).ascent();
    style.foreground = view->foregroundColor();
    style.background = view->backgroundColor();
    style.caret = view->caretColor();
    TerminalPainter painter(style);

    // Pages of distinct CJK characters, each frame checked against the CPU painter: far more
    // glyphs than the first atlas holds, so one of these frames fills it and it grows.
    char32_t next = 0x4E00;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QString page = QStringLiteral("\x1b[H\x1b[2J");
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 15; ++column, ++next)
                page += QString::fromUcs4(&next, 1);
            if (row < 5)
                page += QStringLiteral("\r\n");
        }
        view->feedText(page);
        const QImage gpu = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage cpu(gpu.size(), QImage::Format_RGB32);
        QPainter qp(&cpu);
        painter.paint(qp, cpu.rect(), *view);
        qp.end();
        for (int row = 0; row < 5; ++row)
            EXPECT_LT(difference(cpu, gpu, rowArea(row, 0, 30)), 0.1) << "row " << row;
    }
    EXPECT_GE(surface->atlasGlyphCount(), 1u);
}
