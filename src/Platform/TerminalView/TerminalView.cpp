/*
 * Joins a terminal emulator to a Qt widget. Bytes given to feed() change the emulator's buffers
 * and leave damage, which renderFrame() collects at a limited pace and turns into repaints, drawn
 * by the CPU painter or an optional OpenGL surface. Keys, mouse and pasted text are encoded by the
 * emulator and leave through send(). The view sits m_scrollOffset lines above the live screen, so
 * viewport rows, screen rows and buffer lines differ and must be converted. Selection and search
 * use absolute points, which do not depend on where the view is scrolled.
 */
#include "Platform/TerminalView/TerminalView.h"

#include "Platform/Clock.h"
#include "Platform/TerminalView/TerminalBlinker.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "Platform/TerminalView/TerminalImageDecoder.h"
#include "Platform/TerminalView/TerminalKeyboard.h"
#include "Platform/TerminalView/TerminalLinkOpener.h"
#include "Platform/TerminalView/TerminalPainter.h"
#include "Platform/TerminalView/TerminalScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QColor toQColor(TerminalRgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Alpha is left behind: the palette gets plain red, green and blue, while the QColor members keep
// what was set.
TerminalRgb toRgb(const QColor& color)
{
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()), static_cast<std::uint8_t>(color.blue())};
}

using TerminalKeyboard::terminalModifiers;

} // namespace

TerminalView::TerminalView(QWidget* parent) : TerminalView(Clock::system(), parent) {}

// The order matters: setTerminalFont() may reach updateGrid(), which uses m_blinker, so the
// blinker must exist by then. Overrides in a subclass are not in force during construction, so the
// first cell size and grid do not reach them.
TerminalView::TerminalView(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_frameTimer(clock.createTimer())
{
    m_emulator.setListener(this);
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setCallback([this] { renderFrame(); });

    m_blinker = std::make_unique<TerminalBlinker>(
        clock, [this](int row) { redrawViewportRow(row); }, [this] { redrawCursorRow(); });
    // The desktop's cursor flash time is a whole period (0: no blinking).
    const auto followFlashTime = [this](int flashTime) { m_blinker->setCursorInterval(std::chrono::milliseconds(flashTime / 2)); };
    // Applied once now and again at each change of the desktop setting. A period of 1000 ms gives
    // an interval of 500 ms, one half for each phase.
    followFlashTime(QGuiApplication::styleHints()->cursorFlashTime());
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, followFlashTime);
    // A picture decoded off this thread is drawn once it is there.
    connect(&TerminalImageDecoder::instance(), &TerminalImageDecoder::pictureReady, this, [this] {
        if (!m_emulator.images().placements().empty())
            requestRepaint();
    });

    setObjectName(QStringLiteral("terminal-view"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt does not clear the background before a paint event, so drawing has to cover the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);

    m_foreground = toQColor(m_emulator.palette().defaultForeground());
    m_background = toQColor(m_emulator.palette().defaultBackground());
    m_caret = m_foreground;
    m_selectionColor = QColor(70, 110, 180, 170);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setTerminalFont(font);
    m_scrollBar = new TerminalScrollBar(*this, clock);
}

TerminalView::~TerminalView()
{
    // From here on a callback would reach an object that is being taken apart, so the emulator
    // forgets its listener first.
    m_emulator.setListener(nullptr);
}

// --- Output ---

void TerminalView::dataReceived(const QByteArray& bytes)
{
    feed(bytes);
}

void TerminalView::feed(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const TerminalBuffer& before = m_emulator.activeBuffer();
    // Dropped lines plus history counts the lines that have left the screen at the top. The
    // history size alone would stand still once the history is full.
    const qint64 pushedBefore = before.droppedLineCount() + before.historySize();
    // Offsets in the normal and the alternate buffer have nothing to do with each other. When
    // these bytes switch the screen, the correction below is skipped.
    const bool wasAlternate = m_emulator.isAlternateScreenActive();
    m_emulator.feed(bytes);
    m_bytesSinceFrame += bytes.size();
    // The selection belongs to its text: it ends when that text is written over or erased.
    if (m_selection.followContent(m_emulator.activeBuffer()))
        requestRepaint();
    // A hidden cursor has nothing to blink: no timer runs for it.
    m_blinker->setCursorBlinking(m_emulator.isCursorBlinking() && m_emulator.isCursorVisible());
    if (m_scrollOffset > 0 && wasAlternate == m_emulator.isAlternateScreenActive()) {
        // A reader of the history keeps the same text in view while output goes on below.
        const TerminalBuffer& after = m_emulator.activeBuffer();
        // With 1000 lines of history and 50 dropped, the count before is 1050. Three more lines
        // make it 1053, so an offset of 10 becomes 13 and the same text stays in view.
        const qint64 pushed = after.droppedLineCount() + after.historySize() - pushedBefore;
        m_scrollOffset = static_cast<int>(std::clamp<qint64>(m_scrollOffset + pushed, 0, after.historySize()));
    }
    // Output can also shorten the history, and then the offset must not point above its oldest
    // line.
    m_scrollOffset = std::min(m_scrollOffset, m_emulator.activeBuffer().historySize());
    if (m_synchronizedSince >= 0 && !m_emulator.isSynchronizedOutput()) {
        // The update is complete: show it in the next frame slot.
        m_synchronizedSince = -1;
        // The timer may be set to the far end of the synchronized output limit. While it is active
        // scheduleFrame() does nothing, so it has to be stopped for the finished update to get an
        // earlier slot.
        m_frameTimer->stop();
    }
    if (m_emulator.hasDamage())
        scheduleFrame();
}

// --- Hooks ---

void TerminalView::send(const QByteArray& bytes, TerminalInputOrigin origin)
{
    // Replies and typed input take the same way here; `origin` lets an override tell them apart.
    Q_UNUSED(origin)
    writeToProcess(bytes);
}

// Does nothing by itself: an override has to carry the bytes to the process.
void TerminalView::writeToProcess(const QByteArray& bytes)
{
    Q_UNUSED(bytes)
}

void TerminalView::scrolled(double position)
{
    Q_UNUSED(position)
}

void TerminalView::sizeChanged(int columns, int rows)
{
    Q_UNUSED(columns)
    Q_UNUSED(rows)
}

void TerminalView::cellSizeChanged()
{
}

void TerminalView::titleChanged(const QString& title)
{
    Q_UNUSED(title)
}

void TerminalView::currentDirectoryChanged(const QString& location)
{
    Q_UNUSED(location)
}

void TerminalView::bell()
{
    QApplication::beep();
}

void TerminalView::processTerminated(std::optional<int> waitStatus)
{
    Q_UNUSED(waitStatus)
}

void TerminalView::contextMenuRequested(const QPoint& globalPosition)
{
    Q_UNUSED(globalPosition)
}

void TerminalView::terminalTitleChanged(const QString& title)
{
    titleChanged(title);
}

void TerminalView::terminalBell()
{
    bell();
}

// Goes straight to send(), without scrollToBottom(): a program's query must not pull a reader out
// of the history.
void TerminalView::terminalReply(const QByteArray& bytes)
{
    send(bytes, TerminalInputOrigin::EmulatorReply);
}

void TerminalView::terminalCurrentDirectoryReported(const QString& location)
{
    currentDirectoryChanged(location);
}

void TerminalView::terminalClipboardWriteRequested(const QString& text, bool selection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The ordinary clipboard is written in either case; `selection` adds the primary selection
    // where the platform has one.
    clipboard->setText(text, QClipboard::Clipboard);
    if (selection && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalView::terminalMouseModeChanged()
{
    // Motion without a button reaches the widget only while Qt tracks the mouse. It stays on
    // once a program asked for motion (other uses of the pointer may want it as well).
    if (m_emulator.mouseTracking() == TerminalMouseTracking::Motion && !hasMouseTracking())
        setMouseTracking(true);
}

void TerminalView::terminalAlternateScreenChanged(bool active)
{
    Q_UNUSED(active)
    m_selection.clear();
    // The selection, the match and the offset all belong to the buffer being left. When the switch
    // happens during feed(), the offset is already 0 once feed() goes on, so nothing is left to
    // correct.
    m_searchMatch.reset();
    if (m_scrollOffset != 0) {
        m_scrollOffset = 0;
        scrolled(1.0);
    }
}

// --- Input ---

void TerminalView::sendUserInput(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        send(bytes, TerminalInputOrigin::User);
}

void TerminalView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // Scrolled first, so that the place where the text arrives is in view. An empty clipboard has
    // returned by now and leaves the view alone.
    scrollToBottom();
    sendUserInput(m_emulator.pasteInput(text));
}

void TerminalView::pasteSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    const QString text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty())
        return;
    scrollToBottom();
    sendUserInput(m_emulator.pasteInput(text));
}

void TerminalView::clearScrollback()
{
    m_emulator.clearHistory();
    m_selection.clear();
    m_searchMatch.reset();
    // Goes through the setter so that a view that was scrolled back also informs the scrollbar and
    // the scrolled() hook.
    setScrollOffset(0);
    requestRepaint();
}

void TerminalView::copy()
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::copySelectionToPrimary()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalView::selectAll()
{
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    const int last = buffer.lineCount() - 1;
    // From the oldest history line to the last screen line. The end column equals the line's cell
    // count, one past its last cell.
    m_selection.select(buffer, buffer.toAbsolute({0, 0}), buffer.toAbsolute({last, buffer.bufferLine(last).columns()}));
    copySelectionToPrimary();
    requestRepaint();
}

void TerminalView::clearSelection()
{
    if (!m_selection.isActive())
        return;
    m_selection.clear();
    requestRepaint();
}

bool TerminalView::hasSelection() const
{
    return selectionRange().has_value();
}

QString TerminalView::selectedText() const
{
    return m_selection.text(m_emulator);
}

std::optional<TerminalSelection::Range> TerminalView::selectionRange() const
{
    return m_selection.range(m_emulator.activeBuffer());
}

// --- Appearance ---

void TerminalView::setTerminalFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(m_font);
    // Both sides are at least 1 because they serve as divisors throughout. The height is rounded
    // up so that rows begin on whole pixels, while the width keeps its fraction: 8.4 by 16.3
    // becomes a cell of 8.4 by 17.
    m_cellSize = QSizeF(std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max<qreal>(1, std::ceil(metrics.height())));
    // Remembered to tell whether the size in whole pixels changes. Going from a width of 8.4 to
    // 8.6 gives 9 both times, so cellSizeChanged() is not called for it.
    const QSize cellPixels(m_emulator.cellPixelWidth(), m_emulator.cellPixelHeight());
    m_emulator.setCellPixelSize(static_cast<int>(std::ceil(m_cellSize.width())), static_cast<int>(m_cellSize.height()));
    m_ascent = metrics.ascent();
    updateGrid();
    if (cellPixels != QSize(m_emulator.cellPixelWidth(), m_emulator.cellPixelHeight()))
        cellSizeChanged();
    requestRepaint();
}

void TerminalView::setForegroundColor(const QColor& color)
{
    // Held twice: here for cells of the default colour (see mapColor()) and in the emulator's
    // palette. Both must change together.
    m_foreground = color;
    m_emulator.palette().setDefaultForeground(toRgb(color));
    requestRepaint();
}

void TerminalView::setBackgroundColor(const QColor& color)
{
    m_background = color;
    m_emulator.palette().setDefaultBackground(toRgb(color));
    requestRepaint();
}

void TerminalView::setCaretColor(const QColor& color)
{
    m_caret = color;
    m_emulator.palette().setCursorColor(toRgb(color));
    requestRepaint();
}

void TerminalView::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    requestRepaint();
}

QColor TerminalView::mapColor(TerminalColor color, TerminalPalette::Role role, bool bold) const
{
    // Default colours bypass the palette and come from the widget's own members, with any alpha
    // they carry.
    if (color.isDefault())
        return role == TerminalPalette::Role::Foreground ? m_foreground : m_background;
    return toQColor(m_emulator.palette().resolve(color, role, bold));
}

void TerminalView::releaseGpuRenderer()
{
    setRendererMode(TerminalRenderer::Cpu);
}

// Returns whether the wanted mode is in force. Asking for the current mode changes nothing, and
// the CPU mode cannot be refused. When OpenGL cannot run, the CPU goes on drawing and `error`, if
// given, receives the reason.
bool TerminalView::setRendererMode(TerminalRenderer mode, QString* error)
{
    if (mode == TerminalRenderer::Cpu) {
        // A surface that no longer draws goes with its OpenGL context: kept, it would hold the
        // driver's memory (a hundred MiB and more with a software rasteriser) for nothing.
        if (TerminalGpuSurface* const surface = std::exchange(m_gpuSurface, nullptr)) {
            // m_gpuSurface is already null here, so whatever the deletion sets off, and the
            // repaint after it, takes the CPU path.
            delete surface;
            requestRepaint();
        }
        return true;
    }
    if (m_gpuSurface)
        return true;
    QString reason;
    if (!TerminalGpuSurface::canRun(&reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // The first OpenGL surface in a window makes Qt create the window anew, which loses the
    // window's activation (and with it the application's shortcuts): give it back.
    QWidget* const topLevel = window();
    const bool wasActive = topLevel && topLevel->isActiveWindow();
    m_gpuSurface = new TerminalGpuSurface(*this);
    m_gpuSurface->installEventFilter(this);
    connect(m_gpuSurface, &QOpenGLWidget::frameSwapped, this, [this] { frameDrawn(); });
    // The queued connection keeps the surface from being deleted inside its own signal. By the
    // time the call arrives the surface may be gone or replaced, so the pointer is tested and
    // compared; a late failure of an old surface does not end a new one.
    connect(m_gpuSurface, &TerminalGpuSurface::failed, this, [this, surface = QPointer<TerminalGpuSurface>(m_gpuSurface)] {
        // The context went away or refused to work: the CPU draws again.
        if (surface && m_gpuSurface == surface)
            setRendererMode(TerminalRenderer::Cpu);
    }, Qt::QueuedConnection);
    // Gives the new surface its fonts and colours before it is shown, so its first frame does not
    // depend on an earlier paint of this view.
    updatePainterStyle();
    m_gpuSurface->setGeometry(rect());
    m_gpuSurface->show();
    if (wasActive && !topLevel->isActiveWindow()) {
        // Left to the event loop, after the window has been made anew. With `topLevel` as context
        // the call is dropped if the window is destroyed first, and the activation is tested again
        // in case it came back by itself.
        QTimer::singleShot(0, topLevel, [topLevel] {
            if (topLevel->isVisible() && !topLevel->isActiveWindow())
                topLevel->activateWindow();
        });
    }
    requestRepaint();
    return true;
}

void TerminalView::setMaximumFrameRate(int framesPerSecond)
{
    // Zero stands for no limit of its own: frameInterval() then follows the display.
    m_maximumFrameRate = std::max(framesPerSecond, 0);
}

// --- Grid ---

ViewportPoint TerminalView::viewportPointAt(QPointF position) const
{
    // Positions outside the grid, as in a drag past the edge, are taken to the nearest cell. With
    // 80 columns of 8 pixels, x = 700 gives column 87, clamped to 79.
    const int column = static_cast<int>(std::floor(position.x() / m_cellSize.width()));
    const int row = static_cast<int>(std::floor(position.y() / m_cellSize.height()));
    return {std::clamp(row, 0, rows() - 1), std::clamp(column, 0, columns() - 1)};
}

QRectF TerminalView::cellRect(ViewportPoint point) const
{
    return QRectF(point.column * m_cellSize.width(), point.row * m_cellSize.height(), m_cellSize.width(), m_cellSize.height());
}

int TerminalView::firstVisibleLine() const
{
    return m_emulator.activeBuffer().historySize() - m_scrollOffset;
}

// Null for a row outside the buffer, so callers have to test it. The pointer refers to the
// buffer's own line and must not be kept across output or a resize.
const TerminalLine* TerminalView::viewportLine(int viewportRow) const
{
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    const int line = bufferLineAt(viewportRow);
    if (viewportRow < 0 || line < 0 || line >= buffer.lineCount())
        return nullptr;
    return &buffer.bufferLine(line);
}

// Goes from pixel to viewport cell to buffer line to absolute point. The last step frees the
// result from the scroll offset, so a drag can scroll the view and still extend from where it
// began.
AbsolutePoint TerminalView::absoluteAt(QPointF position) const
{
    const ViewportPoint point = viewportPointAt(position);
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    return buffer.toAbsolute({bufferLineAt(point.row), point.column});
}

void TerminalView::updateGrid()
{
    if (width() < m_cellSize.width() || height() < m_cellSize.height())
        return; // not laid out yet: keep the current grid
    // Rounded down: 805 pixels with cells of 8 make 100 columns and leave 5 pixels over.
    const int newColumns = std::max(1, static_cast<int>(width() / m_cellSize.width()));
    const int newRows = std::max(1, static_cast<int>(height() / m_cellSize.height()));
    if (newColumns == columns() && newRows == rows())
        return;
    // A new width rewraps the text: the line at the top of a scrolled-back view stays there.
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    // Kept by id because rewrapping changes line indices. 0 stands for a view that is not scrolled
    // back and needs no anchor.
    const TerminalLineId topLine = m_scrollOffset > 0 ? buffer.bufferLine(buffer.historySize() - m_scrollOffset).id() : 0;
    const bool rewraps = newColumns != columns();
    m_emulator.resize(newColumns, newRows);
    // A new width rewraps the text under the selected cells: the selection ends, as a height
    // alone keeps it on its text.
    if (rewraps)
        m_selection.clear();
    else
        m_selection.followContent(m_emulator.activeBuffer());
    m_scrollOffset = std::min(m_scrollOffset, m_emulator.activeBuffer().historySize());
    if (const std::optional<int> line = topLine ? m_emulator.activeBuffer().bufferLineOf(topLine) : std::nullopt)
        m_scrollOffset = std::clamp(m_emulator.activeBuffer().historySize() - *line, 0, m_emulator.activeBuffer().historySize());
    m_blinker->setRowCount(rows());
    // Called once grid, selection and offset agree, so that an override can query the view.
    sizeChanged(columns(), rows());
    requestRepaint();
}

// --- Scrolling ---

void TerminalView::setScrollbackLimit(int lines)
{
    m_emulator.setHistoryLimit(lines);
    // A lower limit can drop the lines being read. The setter moves the view and reports that it
    // moved.
    setScrollOffset(std::min(m_scrollOffset, m_emulator.activeBuffer().historySize()));
    requestRepaint();
}

double TerminalView::scrollPosition() const
{
    const int history = m_emulator.activeBuffer().historySize();
    if (history <= 0)
        return 1.0;
    // An offset of 250 in 1000 lines of history gives 0.75. scrollTo() is the inverse.
    return static_cast<double>(history - m_scrollOffset) / history;
}

// The scroll commands end here. A clamped offset equal to the present one returns without a
// repaint or a report, so a scrolled() override that hands the same position back to scrollTo()
// does not loop. feed(), updateGrid() and the alternate screen change set m_scrollOffset directly
// instead.
void TerminalView::setScrollOffset(int offset)
{
    offset = std::clamp(offset, 0, m_emulator.activeBuffer().historySize());
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    requestRepaint();
    if (m_scrollBar)
        m_scrollBar->viewportMoved();
    scrolled(scrollPosition());
}

void TerminalView::scrollUp(int lines)
{
    // A negative count is ignored rather than scrolling the other way.
    if (lines > 0)
        setScrollOffset(m_scrollOffset + lines);
}

void TerminalView::scrollDown(int lines)
{
    if (lines > 0)
        setScrollOffset(m_scrollOffset - lines);
}

void TerminalView::scrollTo(double position)
{
    // A NaN would pass through std::clamp() unchanged and has no meaningful integer value.
    if (!std::isfinite(position))
        return;
    const int history = m_emulator.activeBuffer().historySize();
    setScrollOffset(static_cast<int>(std::lround((1.0 - std::clamp(position, 0.0, 1.0)) * history)));
}

void TerminalView::scrollLineIntoView(int bufferLine)
{
    // A line already on screen does not move the view, so stepping through nearby matches keeps it
    // still.
    const int first = firstVisibleLine();
    if (bufferLine >= first && bufferLine < first + rows())
        return;
    const int history = m_emulator.activeBuffer().historySize();
    setScrollOffset(history - (bufferLine - rows() / 2));
}

// --- Find ---

bool TerminalView::findNext(const QString& text, bool caseSensitive, bool scrollToResult)
{
    return find(text, caseSensitive, scrollToResult, TerminalSearch::Direction::Forward);
}

bool TerminalView::findPrevious(const QString& text, bool caseSensitive, bool scrollToResult)
{
    return find(text, caseSensitive, scrollToResult, TerminalSearch::Direction::Backward);
}

bool TerminalView::find(const QString& text, bool caseSensitive, bool scrollToResult, TerminalSearch::Direction direction)
{
    if (text.isEmpty())
        return false;
    // A repeated search goes on from the last match only with the same text and the same case
    // rule. A click, a cleared history or a screen switch resets m_searchMatch, and the next
    // search then has no starting point.
    const bool continues = m_searchMatch && text == m_searchText && caseSensitive == m_searchCaseSensitive;
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    const std::optional<TerminalSearch::Match> match = TerminalSearch::find(
        buffer, text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, direction,
        continues ? std::optional<AbsolutePoint>(m_searchMatch->start) : std::nullopt);
    m_searchText = text;
    m_searchCaseSensitive = caseSensitive;
    m_searchMatch = match;
    // A failed search also forgets the earlier match, so repeating it does not continue from
    // there.
    if (!match) {
        m_selection.clear();
        requestRepaint();
        return false;
    }
    // The match is marked by selecting it, which replaces the user's selection. It is not copied
    // to the primary selection, as a drag would be.
    m_selection.select(m_emulator.activeBuffer(), match->start, match->end);
    if (scrollToResult) {
        if (const std::optional<BufferPoint> at = buffer.fromAbsolute(match->start))
            scrollLineIntoView(at->line);
    }
    requestRepaint();
    return true;
}

void TerminalView::clearSearch()
{
    m_searchMatch.reset();
    m_searchText.clear();
    // find() marks its match through the selection, so ending the search has to remove it as well.
    m_selection.clear();
    requestRepaint();
}

// --- Mouse reporting ---

bool TerminalView::isMouseReportingActive() const
{
    return m_allowMouseReporting && m_emulator.mouseTracking() != TerminalMouseTracking::None;
}

bool TerminalView::shouldReportMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift lets the user select text even while the program takes the mouse.
    return isMouseReportingActive() && !(modifiers & Qt::ShiftModifier);
}

TerminalPixelPoint TerminalView::textAreaPixelAt(QPointF position) const
{
    const qreal width = columns() * m_cellSize.width();
    const qreal height = rows() * m_cellSize.height();
    const qreal x = std::clamp(position.x(), 0.0, std::max(0.0, width - 1));
    // The result is relative to the live screen, not to the view. With an offset of 2 and rows 17
    // high, y = 50 becomes 50 - 34 = 16; points over history lines end at 0.
    const qreal y = std::clamp(position.y() - m_scrollOffset * m_cellSize.height(), 0.0, std::max(0.0, height - 1));
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

// Returns whether anything was sent. The emulator answers with no bytes when the event is not to
// be reported, and mousePressEvent() then does not record the button as reported.
bool TerminalView::sendMouseButton(int button, bool pressed, ScreenPoint cell, int modifiers, std::optional<TerminalPixelPoint> pixel)
{
    if (!m_allowMouseReporting)
        return false;
    const QByteArray bytes = m_emulator.mouseButtonInput(button, pressed, cell, modifiers, pixel);
    if (bytes.isEmpty())
        return false;
    send(bytes, TerminalInputOrigin::User);
    return true;
}

// 0 marks a button that is not reported. Numbers 4 and 5 are used for the wheel in wheelEvent().
int TerminalView::mouseButtonNumber(Qt::MouseButton button) const
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// --- Frames ---

int TerminalView::frameInterval() const
{
    int rate = m_maximumFrameRate;
    if (rate <= 0) {
        const QScreen* display = screen();
        rate = display ? static_cast<int>(std::lround(display->refreshRate())) : 60;
        if (rate <= 0)
            rate = 60;
    }
    // Whole milliseconds, rounded down: 60 Hz gives 16 and 144 Hz gives 6. The lower bound keeps
    // rates above 1000 from giving 0.
    return std::max(1, 1000 / rate);
}

void TerminalView::scheduleFrame()
{
    // One pending frame is enough, since it takes all the damage gathered until it runs.
    if (m_frameTimer->isActive())
        return;
    // At the display's pace; renderFrame() holds a frame back further while output streams in.
    const qint64 due = m_lastFrameAt + frameInterval();
    // A frame drawn 5 ms ago at an interval of 16 leaves 11 ms to wait. After a longer pause the
    // wait is 0, so an echo appears without delay.
    const qint64 wait = std::max<qint64>(0, due - m_clock.monotonicMilliseconds());
    m_frameTimer->start(std::chrono::milliseconds(wait));
}

// Turns the average cost of a frame into the least distance between frames. A factor of 4, for
// instance, and a cost of 10 ms ask for 40 ms, which leaves about a quarter of the time to
// drawing. The cap keeps a very slow display from coming to a standstill.
qint64 TerminalView::spacingForFrameCost(int budgetFactor) const
{
    return std::min(budgetFactor * m_frameCost, slowestFramePace);
}

void TerminalView::renderFrame()
{
    const qint64 now = m_clock.monotonicMilliseconds();
    // The program is in the middle of an update that should appear as a whole. The wait counts
    // from the first frame held back, and -1 means that none is waiting. If the end does not come
    // within synchronizedOutputLimit, the frame is drawn as it stands.
    if (m_emulator.isSynchronizedOutput()) {
        if (m_synchronizedSince < 0)
            m_synchronizedSince = now;
        const qint64 remaining = m_synchronizedSince + synchronizedOutputLimit - now;
        if (remaining > 0) {
            m_frameTimer->start(std::chrono::milliseconds(remaining));
            return;
        }
    }
    // While output streams in, a frame that takes long to draw (a software OpenGL composing the
    // window, a huge window) would leave little of the thread to read it: frames then come less
    // often, so that drawing takes at most a share of the time. A flood (far more than a
    // screenful since the last frame) is shown at a steadier pace still: the eye cannot follow
    // it, and the time goes to reading it instead. An echo, a prompt or a redrawn screen is not
    // held back: it is what the user waits for.
    qint64 spacing = 0;
    if (m_bytesSinceFrame >= floodBytesPerFrame)
        spacing = std::max(floodFrameInterval, spacingForFrameCost(floodBudgetFactor));
    else if (m_bytesSinceFrame >= streamingBytesPerFrame)
        spacing = spacingForFrameCost(frameBudgetFactor);
    // Too early for this amount of output. Damage and byte count stay as they are, so the next
    // attempt judges everything that has arrived by then.
    if (now < m_lastFrameAt + spacing) {
        m_frameTimer->start(std::chrono::milliseconds(m_lastFrameAt + spacing - now));
        return;
    }
    // From here the frame goes ahead, so the waiting state, the byte count and the damage are all
    // used up together. The returns above come before this and lose no damage.
    m_synchronizedSince = -1;
    m_lastFrameAt = now;
    m_bytesSinceFrame = 0;
    ++m_frameCount;
    const TerminalDamage damage = m_emulator.takeDamage();
    if (m_gpuSurface) {
        // The GPU draws the whole grid each frame; only the pacing is shared.
        if (!damage.isEmpty())
            m_gpuSurface->update();
        // Kept current although the GPU does not need it, so that the CPU path knows the caret's
        // row after a change of renderer.
        m_lastCursorViewportRow = m_emulator.cursorPosition().row;
        return;
    }
    const int cursorRow = m_emulator.cursorPosition().row;
    // Damaged rows are screen rows and match viewport rows only while the view is not scrolled
    // back. Scrolled output shifts the whole picture, so single rows would not do either.
    if (damage.full || damage.scrolledLines > 0 || m_scrollOffset > 0) {
        // The whole view is drawn, the caret where it is now: the next frame clears it there.
        m_lastCursorViewportRow = cursorRow;
        requestRepaint();
        return;
    }
    for (int row = 0; row < rows(); ++row)
        if (damage.isRowDamaged(row))
            redrawViewportRow(row);
    if (damage.cursor) {
        // The old row is redrawn to remove the caret and the new one to show it. When both are the
        // same row, Qt merges the two updates.
        redrawViewportRow(m_lastCursorViewportRow);
        redrawViewportRow(cursorRow);
    }
    m_lastCursorViewportRow = cursorRow;
}

// Runs at each paint, so the setters for font and colours need only store a value and ask for a
// repaint. The focus state is read here too, which is why focus changes repaint.
void TerminalView::updatePainterStyle()
{
    TerminalPainter::Style style;
    style.font = m_font;
    style.cellSize = m_cellSize;
    style.ascent = m_ascent;
    style.foreground = m_foreground;
    style.background = m_background;
    style.caret = m_caret;
    style.selection = m_selectionColor;
    style.focused = hasFocus();
    if (!m_painter)
        m_painter = std::make_unique<TerminalPainter>(style);
    else
        m_painter->setStyle(style);
    if (m_gpuSurface)
        m_gpuSurface->setStyle(style);
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    updatePainterStyle();
    if (m_gpuSurface && !m_gpuSurface->hasFailed()) {
        // The surface covers the view and draws. (Its own repaints come through here: asking
        // it for another would never end.)
        return;
    }
    frameStarted();
    QPainter painter(this);
    m_painter->paint(painter, event->rect(), *this);
    // Ended by hand so that the measured time includes finishing the drawing.
    painter.end();
    frameDrawn();
}

void TerminalView::requestRepaint()
{
    // The GPU surface covers the view: a repaint of the view alone would not reach it.
    if (m_gpuSurface)
        m_gpuSurface->update();
    else
        update();
}

void TerminalView::frameStarted()
{
    m_frameStartedAt = m_clock.monotonicMilliseconds();
}

void TerminalView::frameDrawn()
{
    // A swap with no paint before it has no start time and is not counted. Clearing the start
    // below keeps one frame from being measured twice.
    if (m_frameStartedAt < 0)
        return;
    const qint64 cost = m_clock.monotonicMilliseconds() - m_frameStartedAt;
    m_frameStartedAt = -1;
    // Smoothed, so one slow frame (a font loaded, a window exposed) changes the pace little.
    m_frameCost = (m_frameCost + cost) / 2;
}

bool TerminalView::eventFilter(QObject* watched, QEvent* event)
{
    // The GPU surface's frame starts with its paint event and ends when the window has
    // composed and swapped it.
    if (m_gpuSurface && watched == m_gpuSurface && event->type() == QEvent::Paint)
        frameStarted();
    return QWidget::eventFilter(watched, event);
}

void TerminalView::redrawViewportRow(int viewportRow)
{
    if (m_gpuSurface) {
        m_gpuSurface->update(); // the GPU draws whole frames
        return;
    }
    const qreal rowHeight = m_cellSize.height();
    // Rows outside the view are ignored, which lets callers pass a caret row that is scrolled out
    // of sight. One extra pixel of height covers the rounding: row 3 at a height of 17 updates 18
    // pixels from y = 51.
    if (viewportRow >= 0 && viewportRow < rows())
        update(QRect(0, static_cast<int>(viewportRow * rowHeight), width(), static_cast<int>(std::ceil(rowHeight)) + 1));
}

void TerminalView::redrawCursorRow()
{
    // The caret's position is a screen row; the offset makes it a viewport row. Caret row 10 at an
    // offset of 30 is row 40, which a view of 24 rows does not draw.
    redrawViewportRow(m_emulator.cursorPosition().row + m_scrollOffset);
}

void TerminalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        m_blinker->setWindowActive(isActiveWindow());
}

void TerminalView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A point outside the widget, with no modifiers, makes updateLinkHover() settle on no link.
    updateLinkHover(QPointF(-1, -1), Qt::NoModifier);
}

// Sees keys before they are dispatched and changes drawing alone: the blinking, the mouse tracking
// and the marked link. It does not accept or consume the event.
void TerminalView::noteKeyForDrawing(const QKeyEvent& key)
{
    if (key.type() == QEvent::KeyPress)
        m_blinker->keyPressed();
    // The modifiers of the event for Ctrl itself may or may not count Ctrl yet.
    const bool control = key.key() == Qt::Key_Control ? key.type() == QEvent::KeyPress : (key.modifiers() & Qt::ControlModifier) != 0;
    if (control && !hasMouseTracking()) {
        // Follow the mouse over links while Ctrl is down, and only then.
        setMouseTracking(true);
        // Records that tracking was switched on for links, so that stopTrackingForLinks() leaves
        // tracking alone that was on for another reason.
        m_trackingForLinks = true;
    } else if (!control) {
        stopTrackingForLinks();
    }
    if (!control) {
        // Without Ctrl no link is marked, wherever the mouse is: asking the display server where
        // it is (a round trip on X11) would delay every key typed.
        if (m_hoveredLink != 0)
            updateLinkHover(QPointF(-1, -1), Qt::NoModifier);
        return;
    }
    // With the pointer elsewhere and nothing marked there is nothing to change, which saves asking
    // for the pointer's position.
    if (!underMouse() && m_hoveredLink == 0)
        return;
    // Ctrl is added because its own press may not carry it among the modifiers yet.
    updateLinkHover(mapFromGlobal(QCursor::pos()), key.modifiers() | Qt::ControlModifier);
}

void TerminalView::stopTrackingForLinks()
{
    if (!m_trackingForLinks)
        return;
    m_trackingForLinks = false;
    // A program that asked for motion meanwhile keeps it (terminalMouseModeChanged()).
    if (m_emulator.mouseTracking() != TerminalMouseTracking::Motion)
        setMouseTracking(false);
}

// Finds the link to mark, with 0 for none. No link is marked while the program takes the mouse,
// since a click would then go to the program. An unchanged result returns early, so moving along
// one link causes no repaint.
void TerminalView::updateLinkHover(QPointF position, Qt::KeyboardModifiers modifiers)
{
    std::uint32_t link = 0;
    if ((modifiers & Qt::ControlModifier) && rect().contains(position.toPoint()) && !shouldReportMouse(modifiers)) {
        const ViewportPoint point = viewportPointAt(position);
        const TerminalLine* line = viewportLine(point.row);
        const std::uint32_t id = line ? line->style(point.column).hyperlink : 0;
        if (id != 0 && TerminalLinkOpener::isOpenable(m_emulator.hyperlink(id)))
            link = id;
    }
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    requestRepaint();
}

// Gathers a link's address together with the text it is printed under, across soft-wrapped lines,
// so that activateLink() can weigh one against the other. Cells belong together when they are
// adjacent and carry the same link id.
std::optional<TerminalView::LinkAtPoint> TerminalView::linkAt(QPointF position) const
{
    if (!rect().contains(position.toPoint()))
        return std::nullopt;
    const ViewportPoint point = viewportPointAt(position);
    const TerminalLine* line = viewportLine(point.row);
    const std::uint32_t id = line ? line->style(point.column).hyperlink : 0;
    const QByteArray address = id ? m_emulator.hyperlink(id) : QByteArray();
    if (address.isEmpty())
        return std::nullopt;
    const auto inLink = [id](const TerminalLine& candidate, int column) {
        return column >= 0 && column < candidate.columns() && candidate.style(column).hyperlink == id;
    };
    // Widens from the cell that was hit, in both directions, until a cell has another id or the
    // row ends.
    int first = point.column;
    int last = point.column;
    while (inLink(*line, first - 1))
        --first;
    while (inLink(*line, last + 1))
        ++last;
    // The area covers the part in this row alone, even if the text goes on in other rows; it
    // bounds the tooltip.
    LinkAtPoint link{id, address, line->text(first, last + 1, TerminalLine::Trailing::Keep),
                     cellRect({point.row, first}).united(cellRect({point.row, last})).toAlignedRect()};

    // A text longer than the row runs on over soft-wrapped lines, above and below (a few at most).
    constexpr int wrappedLinesLimit = 16;
    const TerminalBuffer& buffer = m_emulator.activeBuffer();
    const int index = bufferLineAt(point.row);
    // Going up makes sense only if the text reaches column 0. `first` is then reused for the line
    // above, so a link that begins in the middle of that line ends the loop. Each piece is put in
    // front to keep the reading order.
    for (int i = index - 1; first == 0 && i >= 0 && i >= index - wrappedLinesLimit; --i) {
        const TerminalLine& previous = buffer.bufferLine(i);
        if (!previous.isWrapped() || !inLink(previous, previous.columns() - 1))
            break;
        first = previous.columns() - 1;
        while (inLink(previous, first - 1))
            --first;
        link.text.prepend(previous.text(first, previous.columns(), TerminalLine::Trailing::Keep));
    }
    // Going down needs the link to reach the last column of a soft-wrapped line. The same test is
    // made for each further line, so the loop ends where the link does.
    bool runsOn = last == line->columns() - 1 && line->isWrapped();
    for (int i = index + 1; runsOn && i < buffer.lineCount() && i <= index + wrappedLinesLimit; ++i) {
        const TerminalLine& next = buffer.bufferLine(i);
        if (!inLink(next, 0))
            break;
        int end = 0;
        while (inLink(next, end + 1))
            ++end;
        link.text.append(next.text(0, end + 1, TerminalLine::Trailing::Keep));
        runsOn = end == next.columns() - 1 && next.isWrapped();
    }
    return link;
}

// Returns whether the click is used up, which a question put to the user also counts as. On false
// mousePressEvent() carries on and treats the click as the start of a selection.
bool TerminalView::activateLink(const LinkAtPoint& link)
{
    switch (TerminalLinkOpener::decide(link.address, link.text)) {
    case TerminalLinkOpener::Decision::refuse:
        return false;
    case TerminalLinkOpener::Decision::open:
        return TerminalLinkOpener::open(link.address);
    case TerminalLinkOpener::Decision::confirm:
        break;
    }
    // Asked without blocking: output keeps flowing while the question is open, and the answer
    // opens the address that was shown, whatever the screen holds by then.
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Open Link?"),
                                     TerminalLinkOpener::confirmationText(link.address, link.text), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("terminal-link-confirmation"));
    // The text contains strings that came from the program; as plain text, markup in them shows as
    // characters.
    question->setTextFormat(Qt::PlainText);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* openButton = question->addButton(QStringLiteral("Open Link"), QMessageBox::AcceptRole);
    openButton->setObjectName(QStringLiteral("terminal-link-open-button"));
    QPushButton* cancelButton = question->addButton(QMessageBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("terminal-link-cancel-button"));
    // Enter and Escape both lead to Cancel, so opening the link takes a deliberate choice.
    question->setDefaultButton(cancelButton);
    question->setEscapeButton(cancelButton);
    // The address is copied because `link` refers to the caller's variable, which is gone when the
    // answer comes. The dialog deletes itself after closing.
    connect(question, &QMessageBox::finished, this, [question, openButton, address = link.address] {
        if (question->clickedButton() == openButton)
            TerminalLinkOpener::open(address);
    });
    question->open();
    return true;
}

bool TerminalView::showLinkToolTip(const QPoint& position, const QPoint& globalPosition)
{
    const std::optional<LinkAtPoint> link = linkAt(position);
    if (!link)
        return false;
    // The address as it would open; a very long one loses its middle here (the question before
    // opening shows it whole). Escaped and marked as rich text, so nothing in it reads as markup.
    constexpr qsizetype longest = 200;
    QString shown = TerminalLinkOpener::shownAddress(link->address);
    // Keeps 133 characters from the start and 66 from the end, which with the ellipsis makes 200
    // again. Shortening comes before escaping, so no escape sequence is cut in two.
    if (shown.size() > longest)
        shown = shown.left(longest * 2 / 3) + QChar(0x2026) + shown.right(longest / 3);
    QToolTip::showText(globalPosition, QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(shown.toHtmlEscaped()), this,
                       link->area);
    return true;
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_gpuSurface)
        m_gpuSurface->setGeometry(rect());
    updateGrid();
}

// --- Keyboard ---

bool TerminalView::event(QEvent* event)
{
    // Done before dispatch, so that a key counts whichever handler takes it.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        noteKeyForDrawing(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Away from a link the event goes on to the base class, which handles a tooltip set on the
        // widget.
        if (showLinkToolTip(help->pos(), help->globalPos()))
            return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the shell needs win over the application's shortcuts; the application's own
        // chords (Ctrl+Shift+..., Alt+digit) go on to them.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt send the key as an ordinary press instead of triggering
        // a shortcut. Keys without Ctrl or Alt are left to the base class.
        if (!TerminalKeyboard::isApplicationChord(*key) && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalView::focusNextPrevChild(bool next)
{
    Q_UNUSED(next)
    return false; // Tab belongs to the shell
}

// Tries application chords first, then paging through the history, then the emulator. A key for
// which the emulator has no bytes is passed to the base class.
void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (TerminalKeyboard::isApplicationChord(*event)) {
        event->ignore();
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One row less than the view keeps a line of overlap: 24 rows move by 23. A view of a
        // single row still moves by 1.
        if (event->key() == Qt::Key_PageUp)
            scrollUp(std::max(1, rows() - 1));
        else
            scrollDown(std::max(1, rows() - 1));
        event->accept();
        return;
    }
    const std::optional<TerminalKeyEvent> key = TerminalKeyboard::translate(*event);
    // Bytes can come only from a translated key, so past the test below `key` holds a value and
    // may be dereferenced.
    const QByteArray bytes = key ? m_emulator.keyEventInput(*key) : QByteArray();
    if (bytes.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The press is stored under its physical key so that keyReleaseEvent() can find it. Repeats
    // are left out, since the first press is the one the release belongs to.
    if (!event->isAutoRepeat())
        m_pressedKeys.insert(TerminalKeyboard::physicalKey(*event), *key);
    // A modifier key alone (reported when a program asks for every key) leaves the view where
    // it is, so that a reader of the history can still copy with a chord.
    if (!TerminalKeyboard::isModifierKey(*key))
        scrollToBottom();
    sendUserInput(bytes);
    event->accept();
}

void TerminalView::keyReleaseEvent(QKeyEvent* event)
{
    const auto pressed = m_pressedKeys.find(TerminalKeyboard::physicalKey(*event));
    if (pressed == m_pressedKeys.end()) {
        // A key whose press the program never heard of (pressed elsewhere, an application chord).
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats as releases and presses marked as repeats: it is still down.
    if (!event->isAutoRepeat()) {
        // Built from the stored press before the entry is erased, because `pressed` points into
        // the map.
        const TerminalKeyEvent release = TerminalKeyboard::releaseOf(pressed.value(), *event);
        m_pressedKeys.erase(pressed);
        sendUserInput(m_emulator.keyEventInput(release));
    }
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed with an input method arrives here rather than as key presses. Events without
    // committed text send nothing and do not scroll the view.
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        sendUserInput(event->commitString().toUtf8());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const ScreenPoint cursor = m_emulator.cursorPosition();
        // Tells the input method where the caret is, so that its window can open beside it. The
        // offset turns the screen row into a viewport row.
        return cellRect({cursor.row + m_scrollOffset, cursor.column}).toRect();
    }
    if (query == Qt::ImFont)
        return m_font;
    return QWidget::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_blinker->setWindowActive(isActiveWindow());
    m_blinker->setFocused(true);
    // No bytes come back unless there is something to report. They are marked as a reply because
    // the user did not type them.
    const QByteArray report = m_emulator.focusInput(true);
    if (!report.isEmpty())
        send(report, TerminalInputOrigin::EmulatorReply);
    requestRepaint();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Keys let go elsewhere are not reported.
    m_pressedKeys.clear();
    m_blinker->setFocused(false);
    // The release of Ctrl may go to another window, so the link mark and the tracking for it end
    // here.
    stopTrackingForLinks();
    updateLinkHover(QPointF(-1, -1), Qt::NoModifier);
    const QByteArray report = m_emulator.focusInput(false);
    if (!report.isEmpty())
        send(report, TerminalInputOrigin::EmulatorReply);
    requestRepaint();
}

// --- Mouse ---

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF position = event->position();
    if (shouldReportMouse(event->modifiers())) {
        const int button = mouseButtonNumber(event->button());
        const ViewportPoint point = viewportPointAt(position);
        // The program expects screen rows: viewport row 5 at an offset of 3 is screen row 2. The
        // button is remembered only if a report went out, so that mouseReleaseEvent() pairs a
        // release with each reported press, even if Shift is down by then.
        if (button && sendMouseButton(button, true, {point.row - m_scrollOffset, point.column}, terminalModifiers(event->modifiers()),
                                      textAreaPixelAt(position)))
            m_reportedButton = button;
        event->accept();
        return;
    }
    // Ctrl+click on a hyperlink a program printed opens it, or asks first.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        if (const std::optional<LinkAtPoint> link = linkAt(position); link && activateLink(*link)) {
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::LeftButton) {
        const qint64 now = static_cast<qint64>(event->timestamp());
        // Qt has no event for a triple click, so a press soon enough after the last double click
        // counts as one. A negative time means there has been no double click yet.
        const bool tripleClick = m_lastDoubleClickAt >= 0 && now - m_lastDoubleClickAt <= QApplication::doubleClickInterval();
        m_pressPoint = absoluteAt(position);
        m_selecting = true;
        m_selectionUnit = tripleClick ? TerminalSelection::Unit::Line : TerminalSelection::Unit::Character;
        // Tells whether a selection has really begun. A plain press just notes the point and
        // clears the old selection, so a click without a drag selects and copies nothing; a triple
        // click has its line at once.
        m_selectionMoved = tripleClick;
        if (tripleClick)
            m_selection.start(m_emulator.activeBuffer(), m_pressPoint, TerminalSelection::Unit::Line);
        else
            m_selection.clear();
        m_searchMatch.reset();
        requestRepaint();
    } else if (event->button() == Qt::MiddleButton) {
        pasteSelection();
    }
    event->accept();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // A program that takes the mouse got the right click itself (Shift overrides it).
    if (event->reason() == QContextMenuEvent::Mouse && shouldReportMouse(event->modifiers()))
        return;
    QPoint position = event->globalPos();
    // Asked for by keyboard, the menu opens under the caret, since the mouse may be anywhere.
    if (event->reason() != QContextMenuEvent::Mouse) {
        const ScreenPoint cursor = m_emulator.cursorPosition();
        position = mapToGlobal(cellRect({cursor.row + m_scrollOffset, cursor.column}).bottomLeft().toPoint());
    }
    contextMenuRequested(position);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (shouldReportMouse(event->modifiers()) || event->button() != Qt::LeftButton) {
        // Qt sends this event in place of the second press. Programs that take the mouse and the
        // other buttons need it as an ordinary press.
        mousePressEvent(event);
        return;
    }
    m_lastDoubleClickAt = static_cast<qint64>(event->timestamp());
    m_pressPoint = absoluteAt(event->position());
    m_selecting = true;
    // The word is selected already, so the release copies it even if the mouse stays put.
    m_selectionMoved = true;
    m_selectionUnit = TerminalSelection::Unit::Word;
    m_selection.start(m_emulator.activeBuffer(), m_pressPoint, TerminalSelection::Unit::Word);
    requestRepaint();
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    // Drawing, not input: with Ctrl held, the link under the mouse is marked (solid underline,
    // pointing hand).
    updateLinkHover(position, event->modifiers());

    // While a reported button is held, motion belongs to the program, even with Shift pressed in
    // the meantime. Without a button it is reported only in Motion mode.
    if (m_reportedButton || (shouldReportMouse(event->modifiers()) && m_emulator.mouseTracking() == TerminalMouseTracking::Motion)) {
        if (m_allowMouseReporting) {
            const ViewportPoint point = viewportPointAt(position);
            const QByteArray bytes = m_emulator.mouseMoveInput({point.row - m_scrollOffset, point.column},
                                                               terminalModifiers(event->modifiers()), textAreaPixelAt(position));
            if (!bytes.isEmpty())
                send(bytes, TerminalInputOrigin::User);
        }
        event->accept();
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Each move event beyond the edge scrolls one line. This comes before the point is worked out,
    // so the selection reaches the line just brought into view.
    if (position.y() < 0)
        scrollUp(1);
    else if (position.y() > height())
        scrollDown(1);
    const AbsolutePoint point = absoluteAt(position);
    // Until the pointer enters another cell this is still a click, so a slight tremor of the hand
    // selects nothing.
    if (!m_selectionMoved && point != m_pressPoint) {
        m_selection.start(m_emulator.activeBuffer(), m_pressPoint, m_selectionUnit);
        m_selectionMoved = true;
    }
    if (m_selectionMoved) {
        m_selection.extend(m_emulator.activeBuffer(), point);
        requestRepaint();
    }
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    // Decided by what was reported at the press, not by the present modifiers, so the program is
    // not left with a button that seems held.
    if (m_reportedButton) {
        const ViewportPoint point = viewportPointAt(event->position());
        sendMouseButton(m_reportedButton, false, {point.row - m_scrollOffset, point.column}, terminalModifiers(event->modifiers()),
                        textAreaPixelAt(event->position()));
        m_reportedButton = 0;
        event->accept();
        return;
    }
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        if (m_selectionMoved)
            copySelectionToPrimary();
    }
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    if (shouldReportMouse(event->modifiers())) {
        // A notch is 120 units. 240 gives two steps, while a finer turn such as 40 still counts as
        // one in its direction; 0 gives none.
        const int steps = angle.y() / 120 != 0 ? angle.y() / 120 : (angle.y() > 0 ? 1 : angle.y() < 0 ? -1 : 0);
        const ViewportPoint point = viewportPointAt(event->position());
        for (int i = 0; i < std::abs(steps); ++i)
            sendMouseButton(steps > 0 ? 4 : 5, true, {point.row - m_scrollOffset, point.column}, terminalModifiers(event->modifiers()),
                            textAreaPixelAt(event->position()));
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // A notch scrolls three lines, and pixel deltas from a touchpad are converted by the row
    // height. Fractions are carried over: three turns of 15 units add 0.375 each, reach 1.125,
    // scroll one line and leave 0.125.
    m_wheelRemainder += pixels.isNull() ? angle.y() / 120.0 * 3.0 : pixels.y() / m_cellSize.height();
    // The cast cuts towards zero, so fractions build up alike in both directions.
    const int lines = static_cast<int>(m_wheelRemainder);
    m_wheelRemainder -= lines;
    if (lines > 0)
        scrollUp(lines);
    else if (lines < 0)
        scrollDown(-lines);
    event->accept();
}
