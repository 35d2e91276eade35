#pragma once

#include "Platform/Terminal/TerminalEmulator.h"
#include "Platform/Terminal/TerminalEmulatorListener.h"
#include "Platform/Terminal/TerminalSearch.h"
#include "Platform/Terminal/TerminalSelection.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class TerminalBlinker;
class TerminalGpuSurface;
class TerminalPainter;
class TerminalScrollBar;

// Who produced bytes on their way to the program: the user (keys, paste, mouse, text sent on
// the user's behalf) or the emulator answering a query by itself.
enum class TerminalInputOrigin { User, EmulatorReply };

enum class TerminalRenderer { Cpu, Gpu };

// A terminal on screen: the widget that draws a TerminalEmulator with QPainter and turns
// keyboard and mouse input into bytes for the program.
//
// It owns its emulator and reads it through one window onto the buffer: the viewport, which
// shows the live screen or, scrolled back, part of the history (scroll position 1.0 is the
// bottom). It keeps the selection and the search position, and repaints at most once per frame
// (setMaximumFrameRate): output marks damage in the model and a frame timer draws it, however
// many reads arrived meanwhile. While the program asks for synchronized output (mode 2026)
// frames wait for the end of its update, at most synchronizedOutputLimit.
//
// Later layers subclass it and override the protected hooks: dataReceived() sees output before
// the emulator, send() sees every byte on its way to the program (user input and emulator
// replies, told apart by their origin), and scrolled(), sizeChanged(), titleChanged(),
// currentDirectoryChanged(), bell() and processTerminated() report events. This class has no
// process; LocalProcessTerminalView connects one.
class TerminalView : public QWidget, private TerminalEmulatorListener {
    Q_OBJECT

public:
    explicit TerminalView(QWidget* parent = nullptr);
    // `clock` drives the repaint throttle; it must outlive the view.
    TerminalView(Clock& clock, QWidget* parent = nullptr);

    // The longest a synchronized update may hold the screen still.
    static constexpr int synchronizedOutputLimit = 200; // milliseconds
    ~TerminalView() override;

    TerminalEmulator& emulator() { return m_emulator; }
    const TerminalEmulator& emulator() const { return m_emulator; }

    // --- Output ---
    // Hands output to dataReceived(), as if the program had written it.
    void receive(const QByteArray& bytes) { dataReceived(bytes); }
    // Feeds bytes straight to the emulator (what dataReceived() does by default).
    void feed(const QByteArray& bytes);
    void feedText(const QString& text) { feed(text.toUtf8()); }

    // --- Input ---
    // Sends bytes as if the user had typed them (through send(), origin User).
    void sendUserInput(const QByteArray& bytes);
    void paste();
    // Pastes the primary selection (what was last selected anywhere) where the desktop has one.
    void pasteSelection();
    void copy();
    // Selects the whole active buffer, history included, and makes it the primary selection.
    void selectAll();
    // Drops the history above the screen; the screen itself stays.
    void clearScrollback();
    void clearSelection();
    bool hasSelection() const;
    QString selectedText() const;
    // The selected cells of the active buffer, if any.
    std::optional<TerminalSelection::Range> selectionRange() const;

    // --- Appearance ---
    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_font; }
    // The default colours; the background's alpha is its opacity.
    void setForegroundColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setCaretColor(const QColor& color);
    void setSelectionColor(const QColor& color);
    QColor foregroundColor() const { return m_foreground; }
    QColor backgroundColor() const { return m_background; }
    QColor caretColor() const { return m_caret; }
    // The colour a cell colour is drawn in (what the renderer and the ambient sampler use).
    QColor mapColor(TerminalColor color, TerminalPalette::Role role, bool bold = false) const;
    QSizeF cellSize() const { return m_cellSize; }

    // "cpu" draws with QPainter; "gpu" with OpenGL (TerminalGpuSurface), in software too.
    // Where no surface can draw (TerminalGpuSurface::canRun), asking for "gpu" fails with the
    // reason and the view keeps drawing with the CPU; should the context fail later, the view
    // goes back to the CPU by itself. Going back to the CPU lets the surface and its OpenGL
    // context go.
    bool setRendererMode(TerminalRenderer mode, QString* error = nullptr);
    TerminalRenderer rendererMode() const { return m_gpuSurface ? TerminalRenderer::Gpu : TerminalRenderer::Cpu; }
    bool isGpuRendererInUse() const { return m_gpuSurface != nullptr; }
    // Draws with the CPU and lets the GPU surface and its OpenGL resources go.
    void releaseGpuRenderer();

    // The blinking of text and cursor. The renderers tell it which rows blink as they draw
    // them: that is bookkeeping of the drawing, so a const view hands it out.
    TerminalBlinker& blinker() const { return *m_blinker; }
    // The hyperlink (TerminalCellStyle::hyperlink) the mouse points at while Ctrl is held, which
    // the renderers underline solid and a Ctrl+click opens; 0 for none.
    std::uint32_t hoveredHyperlink() const { return m_hoveredLink; }

    // At most this many frames per second; 0 follows the screen's refresh rate.
    void setMaximumFrameRate(int framesPerSecond);
    int maximumFrameRate() const { return m_maximumFrameRate; }
    // Frames drawn so far (a frame repaints what changed since the previous one).
    int frameCount() const { return m_frameCount; }

    // --- Grid ---
    int columns() const { return m_emulator.columns(); }
    int rows() const { return m_emulator.rows(); }
    // The cell under a point of the widget, clamped to the grid.
    ViewportPoint viewportPointAt(QPointF position) const;
    QRectF cellRect(ViewportPoint point) const;
    // The buffer line shown at a viewport row.
    int bufferLineAt(int viewportRow) const { return firstVisibleLine() + viewportRow; }
    // The line shown at a viewport row (absent past the end of the buffer).
    const TerminalLine* viewportLine(int viewportRow) const;

    // --- Scrolling ---
    void setScrollbackLimit(int lines);
    int scrollbackLimit() const { return m_emulator.historyLimit(); }
    // 1.0 shows the live screen; 0.0 the top of the history.
    double scrollPosition() const;
    bool canScroll() const { return m_emulator.activeBuffer().historySize() > 0; }
    // Lines scrolled back from the bottom.
    int scrollOffset() const { return m_scrollOffset; }
    void scrollUp(int lines);
    void scrollDown(int lines);
    void scrollTo(double position);
    void scrollToBottom() { setScrollOffset(0); }
    // The overlay scrollbar at the right edge.
    TerminalScrollBar* scrollBar() const { return m_scrollBar; }

    // --- Find ---
    // The next (or previous) match of `text` after the current one, selected and, when
    // `scrollToResult`, scrolled into view. A different text or case starts from the top
    // (forward) or the bottom (backward).
    bool findNext(const QString& text, bool caseSensitive = false, bool scrollToResult = true);
    bool findPrevious(const QString& text, bool caseSensitive = false, bool scrollToResult = true);
    void clearSearch();
    // The active buffer's text, one line per row (what search counts over).
    QString bufferText() const { return m_emulator.bufferText(); }

    // --- Mouse reporting ---
    // Whether mouse events may reach a program that asked for them (Shift overrides it too).
    void setAllowMouseReporting(bool allow) { m_allowMouseReporting = allow; }
    bool allowsMouseReporting() const { return m_allowMouseReporting; }
    bool isMouseReportingActive() const;
    // Reports a button (1-3, 4/5 wheel) at a screen cell to the program; false (nothing sent)
    // unless reporting is allowed and the program asked for it. `pixel` (in the text area) is
    // what a program that asked for pixels (mode 1016) hears; without it, the cell's corner.
    bool sendMouseButton(int button, bool pressed, ScreenPoint cell, int modifiers = 0,
                         std::optional<TerminalPixelPoint> pixel = std::nullopt);

protected:
    // Output of the program, before the emulator. The default feeds it all.
    virtual void dataReceived(const QByteArray& bytes);
    // Every byte on its way to the program. The default writes it with writeToProcess().
    virtual void send(const QByteArray& bytes, TerminalInputOrigin origin);
    // Delivers bytes to the program; nothing without a process.
    virtual void writeToProcess(const QByteArray& bytes);
    // The viewport moved (user scrolling, find, following the output back to the bottom).
    virtual void scrolled(double position);
    // The grid changed size.
    virtual void sizeChanged(int columns, int rows);
    // A cell's size in pixels changed (a new font), so the text area's did too.
    virtual void cellSizeChanged();
    virtual void titleChanged(const QString& title);
    // OSC 7: the location the program reported (normally a file URL), unchecked.
    virtual void currentDirectoryChanged(const QString& location);
    virtual void bell();
    // The process behind the terminal ended (raw wait status when known).
    virtual void processTerminated(std::optional<int> waitStatus);
    // A right click (or the menu key) where no program takes the mouse: a menu may open at
    // `globalPosition`. The default opens none.
    virtual void contextMenuRequested(const QPoint& globalPosition);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // While output streams in, drawing takes at most one part in this many of the thread.
    static constexpr int frameBudgetFactor = 4;
    // During a flood of output, one part in this many.
    static constexpr int floodBudgetFactor = 8;
    // Slow frames space the next ones out by at most this much (milliseconds): a single very
    // slow one (a driver loaded, shaders compiled) does not hold the screen still for long.
    static constexpr qint64 slowestFramePace = 250;
    // Output since the last frame beyond what an echo, a prompt or a redrawn screen brings.
    static constexpr qint64 streamingBytesPerFrame = 16 * 1024;
    static constexpr qint64 floodBytesPerFrame = 256 * 1024;
    static constexpr qint64 floodFrameInterval = 33; // milliseconds

    // TerminalEmulatorListener
    void terminalTitleChanged(const QString& title) override;
    void terminalBell() override;
    void terminalReply(const QByteArray& bytes) override;
    void terminalCurrentDirectoryReported(const QString& location) override;
    void terminalAlternateScreenChanged(bool active) override;
    void terminalClipboardWriteRequested(const QString& text, bool selection) override;
    void terminalMouseModeChanged() override;

    int firstVisibleLine() const;
    void setScrollOffset(int offset);
    void updateGrid();
    void scheduleFrame();
    void renderFrame();
    // Asks for the whole view to be drawn again, by whichever renderer draws it.
    void requestRepaint();
    void frameStarted();
    void frameDrawn();
    // The time between frames that lets drawing take one part in `budgetFactor` of the thread
    // at the measured frame cost, at most slowestFramePace.
    qint64 spacingForFrameCost(int budgetFactor) const;
    void updatePainterStyle();
    // Drawing state that follows input: the cursor stays shown while keys are pressed, and the
    // link under the mouse is marked while Ctrl is held.
    void noteKeyForDrawing(const QKeyEvent& event);
    void updateLinkHover(QPointF position, Qt::KeyboardModifiers modifiers);
    void stopTrackingForLinks();
    // A hyperlink on screen: its address, the text that carries it (over soft-wrapped lines
    // too) and the cells it covers on the row that was pointed at.
    struct LinkAtPoint {
        std::uint32_t id = 0;
        QByteArray address;
        QString text;
        QRect area;
    };
    std::optional<LinkAtPoint> linkAt(QPointF position) const;
    // Ctrl+click: opens the link, asks first (TerminalLinkOpener::decide()), or refuses it;
    // false when it was refused.
    bool activateLink(const LinkAtPoint& link);
    // The hover: the link's real address in a tool tip over its cells; false where no link is.
    bool showLinkToolTip(const QPoint& position, const QPoint& globalPosition);
    void redrawViewportRow(int viewportRow);
    void redrawCursorRow();
    int frameInterval() const;
    AbsolutePoint absoluteAt(QPointF position) const;
    bool shouldReportMouse(Qt::KeyboardModifiers modifiers) const;
    // The pointer in pixels from the text area's top-left corner, within the live screen.
    TerminalPixelPoint textAreaPixelAt(QPointF position) const;
    int mouseButtonNumber(Qt::MouseButton button) const;
    bool find(const QString& text, bool caseSensitive, bool scrollToResult, TerminalSearch::Direction direction);
    void scrollLineIntoView(int bufferLine);
    void copySelectionToPrimary();

    Clock& m_clock;
    std::unique_ptr<ClockTimer> m_frameTimer;
    // Kept between frames: it caches fonts and glyph images for the current font.
    std::unique_ptr<TerminalPainter> m_painter;
    // The GPU renderer's surface over the whole view while it is in use.
    TerminalGpuSurface* m_gpuSurface = nullptr;
    TerminalEmulator m_emulator;

    QFont m_font;
    QSizeF m_cellSize;
    qreal m_ascent = 0;
    QColor m_foreground;
    QColor m_background;
    QColor m_caret;
    QColor m_selectionColor;

    int m_maximumFrameRate = 0;
    qint64 m_lastFrameAt = -1000000;
    qint64 m_frameStartedAt = -1;
    qint64 m_frameCost = 0; // milliseconds a frame took to draw, smoothed
    qint64 m_bytesSinceFrame = 0;
    int m_frameCount = 0;
    int m_lastCursorViewportRow = -1;
    // When the synchronized update that holds frames back began; -1 when none does.
    qint64 m_synchronizedSince = -1;

    // Lines scrolled back from the bottom; 0 follows the output.
    int m_scrollOffset = 0;
    double m_wheelRemainder = 0;

    TerminalSelection m_selection;
    bool m_selecting = false;
    bool m_selectionMoved = false;
    AbsolutePoint m_pressPoint;
    TerminalSelection::Unit m_selectionUnit = TerminalSelection::Unit::Character;
    qint64 m_lastDoubleClickAt = -1; // event time of the last double click, for triple clicks

    std::optional<TerminalSearch::Match> m_searchMatch;
    QString m_searchText;
    bool m_searchCaseSensitive = false;

    bool m_allowMouseReporting = true;
    int m_reportedButton = 0;

    // The keys whose press reached the program and that are still down (by physical key), so
    // that only their releases are reported.
    QHash<quint64, TerminalKeyEvent> m_pressedKeys;

    TerminalScrollBar* m_scrollBar = nullptr;

    std::unique_ptr<TerminalBlinker> m_blinker;
    std::uint32_t m_hoveredLink = 0;
    // Mouse tracking was switched on while Ctrl is held, to follow the mouse over links.
    bool m_trackingForLinks = false;
};
