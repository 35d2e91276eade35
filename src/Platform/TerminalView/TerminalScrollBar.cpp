/*
 * Draws an overlay thumb at the terminal's right edge and turns pointer drags back into scroll
 * positions. The thumb is computed from the terminal's history, rows and offset whenever it is
 * needed, so no scroll state is kept here that could go stale. Scrolling arrives through
 * viewportMoved(); the terminal's resize, enter, show and paint events arrive through the event
 * filter and decide whether the widget is present. Presence and opacity are separate: a present
 * strip at opacity 0 still catches the pointer.
 */
#include "Platform/TerminalView/TerminalScrollBar.h"

#include "Platform/Clock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Room left free above and below the track.
constexpr qreal trackMargin = 2;

} // namespace

std::optional<TerminalScrollBar::Thumb> TerminalScrollBar::thumb(int historyLines, int rows, int scrollOffset, qreal trackHeight)
{
    // The negated comparison also rejects a NaN height. Past this line every divisor below is
    // positive.
    if (historyLines <= 0 || rows <= 0 || !(trackHeight > 0))
        return std::nullopt;
    const qreal total = qreal(historyLines) + rows;
    // With 900 history lines, 100 rows and a track of 200, the share is 200 * 100 / 1000 = 20, so
    // the minimum of 24 wins. A track shorter than that caps the thumb, which then fills it.
    const qreal height = std::min(trackHeight, std::max(minimumThumbHeight, trackHeight * rows / total));
    // Clamping keeps the thumb inside its track. Offset 450 of those 900 lines gives a top of (200
    // - 24) * 450 / 900 = 88.
    const int offset = std::clamp(scrollOffset, 0, historyLines);
    // The oldest line at the top of the track; the live screen at its bottom.
    const qreal top = (trackHeight - height) * qreal(historyLines - offset) / historyLines;
    return Thumb{top, height};
}

// Inverse of the top worked out in thumb(): 88 out of a travel of 176 gives 0.5. `thumbTop` counts
// from the start of the track, so trackMargin has to be taken off first.
double TerminalScrollBar::positionForThumbTop(qreal thumbTop, const Thumb& thumb, qreal trackHeight)
{
    const qreal travel = trackHeight - thumb.height;
    // A thumb that fills its track has nowhere to go and stands for the live screen; dividing by
    // its travel would divide by zero.
    if (!(travel > 0))
        return 1.0;
    return std::clamp(thumbTop / travel, qreal(0), qreal(1));
}

TerminalScrollBar::TerminalScrollBar(TerminalView& terminal, Clock& clock)
    : QWidget(&terminal)
    , m_terminal(terminal)
    , m_hideTimer(clock.createTimer())
{
    setObjectName(QStringLiteral("terminal-scroll-bar"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setCallback([this] { hideIfIdle(); });
    m_fade = new QVariantAnimation(this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    terminal.installEventFilter(this);
    place();
    hide();
}

TerminalScrollBar::~TerminalScrollBar()
{
    m_terminal.removeEventFilter(this);
}

qreal TerminalScrollBar::trackHeight() const
{
    return std::max<qreal>(0, height() - 2 * trackMargin);
}

std::optional<TerminalScrollBar::Thumb> TerminalScrollBar::currentThumb() const
{
    const int history = m_terminal.emulator().activeBuffer().historySize();
    std::optional<Thumb> result = thumb(history, m_terminal.rows(), m_terminal.scrollOffset(), trackHeight());
    // thumb() counts from the start of the track, while painting and hit tests need widget
    // coordinates.
    if (result)
        result->top += trackMargin;
    return result;
}

void TerminalScrollBar::place()
{
    setGeometry(m_terminal.width() - stripWidth, 0, stripWidth, m_terminal.height());
}

void TerminalScrollBar::syncPresence()
{
    // Present (so that the pointer can find it) while there is history to move through.
    const bool present = m_terminal.canScroll();
    if (present != isVisible()) {
        setVisible(present);
        if (present)
            raise();
    }
    // Without history the thumb vanishes at once, with no fade, and its next appearance starts
    // from transparent.
    if (!present) {
        m_revealed = false;
        m_fade->stop();
        m_opacity = 0;
    }
    update();
}

void TerminalScrollBar::viewportMoved()
{
    syncPresence();
    if (isVisible())
        reveal();
}

void TerminalScrollBar::fadeTo(qreal opacity)
{
    // Scrolling calls this over and over. Restarting a fade that already heads for this value
    // would stretch it with every step.
    if (m_fade->endValue().toReal() == opacity && m_fade->state() == QAbstractAnimation::Running)
        return;
    m_fade->stop();
    if (m_opacity == opacity) {
        update();
        return;
    }
    m_fade->setDuration(opacity > m_opacity ? 100 : 250);
    // Starting from the present opacity lets a fade turn round midway without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void TerminalScrollBar::reveal()
{
    m_revealed = true;
    fadeTo(1);
    scheduleHide();
}

void TerminalScrollBar::scheduleHide()
{
    m_hideTimer->start(hideDelay);
}

void TerminalScrollBar::hideIfIdle()
{
    // While the pointer rests here or holds the thumb, the timer is wound up again for another
    // full delay.
    if (m_hovered || m_dragging) {
        scheduleHide();
        return;
    }
    m_revealed = false;
    fadeTo(0);
}

void TerminalScrollBar::dragTo(qreal y)
{
    const std::optional<Thumb> current = currentThumb();
    if (!current)
        return;
    // Takes off the grip within the thumb and the margin: y 100 with a grip of 10 gives a track
    // top of 88.
    const qreal top = y - m_grabOffset - trackMargin;
    m_terminal.scrollTo(positionForThumbTop(top, *current, trackHeight()));
    // Needed although scrollTo() may reveal the bar too: a drag too short to change the line
    // offset moves nothing, but must still postpone hiding.
    reveal();
}

void TerminalScrollBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const std::optional<Thumb> current = currentThumb();
    if (m_opacity <= 0 || !current)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in the terminal's text colour so that it reads on any background.
    QColor ink = m_terminal.foregroundColor();
    const bool wide = m_hovered || m_dragging;
    if (wide) {
        QColor track = ink;
        track.setAlphaF(0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(1, trackMargin, width() - 2, height() - 2 * trackMargin), 4, 4);
    }
    const qreal thumbWidth = wide ? 8 : 5;
    ink.setAlphaF(wide ? 0.6 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const QRectF box(width() - thumbWidth - 2, current->top, thumbWidth, current->height);
    painter.drawRoundedRect(box, thumbWidth / 2, thumbWidth / 2);
}

void TerminalScrollBar::mousePressEvent(QMouseEvent* event)
{
    const std::optional<Thumb> current = currentThumb();
    // An ignored press goes on to the parent, so other buttons act on the terminal beneath.
    if (event->button() != Qt::LeftButton || !current) {
        event->ignore();
        return;
    }
    const qreal y = event->position().y();
    // On the thumb it is grabbed where it was hit; on the track it jumps to centre there.
    m_grabOffset = y >= current->top && y < current->top + current->height ? y - current->top : current->height / 2;
    m_dragging = true;
    dragTo(y);
    event->accept();
}

void TerminalScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        dragTo(event->position().y());
    event->accept();
}

void TerminalScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        scheduleHide();
        update();
    }
    event->accept();
}

void TerminalScrollBar::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    reveal();
}

void TerminalScrollBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
    scheduleHide();
}

bool TerminalScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_terminal) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            syncPresence();
            break;
        case QEvent::Enter:
        case QEvent::Show:
            // The history may have grown since: be there for the pointer.
            syncPresence();
            break;
        case QEvent::Paint:
            // New output may have started (or, cleared, ended) the history. Not shown or hidden
            // while the terminal paints: after it.
            if (m_terminal.canScroll() != isVisible() && !m_presenceCheckQueued) {
                // Many paints may pass before the queued call runs; the flag keeps it to one. It
                // is cleared before syncPresence(), so a later paint can queue the next check.
                m_presenceCheckQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_presenceCheckQueued = false;
                        syncPresence();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
