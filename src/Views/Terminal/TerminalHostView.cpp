#include "Views/Terminal/TerminalHostView.h"

#include "Views/Terminal/ObservableTerminalView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

TerminalHostView::TerminalHostView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::IBeamCursor);
}

TerminalHostView::~TerminalHostView()
{
    if (m_mounted)
        m_mounted->removeEventFilter(this);
}

void TerminalHostView::attach(ObservableTerminalView* view)
{
    // Mounted here, unless another host has taken it since.
    if (m_mounted == view && (!view || view->parentWidget() == this))
        return;
    if (m_mounted) {
        m_mounted->removeEventFilter(this);
        if (m_mounted->parentWidget() == this)
            m_mounted->setParent(nullptr);
    }
    m_mounted = view;
    if (!view)
        return;
    // setParent() hides a widget; a view shown in a host is shown again here.
    view->setParent(this);
    view->installEventFilter(this);
    fitMountedView();
    view->show();
    scheduleFocus();
}

void TerminalHostView::fitMountedView()
{
    if (!m_mounted || rect().isEmpty())
        return;
    QRect frame = rect().adjusted(padding, padding, -padding, -padding);
    if (frame.isEmpty())
        frame = rect();
    if (m_mounted->geometry() != frame)
        m_mounted->setGeometry(frame);
}

// --- Padding ---

void TerminalHostView::paintEvent(QPaintEvent* event)
{
    if (!m_mounted)
        return;
    QPainter painter(this);
    // As the terminal fills its own background: its opacity replaces what is behind.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_paintedBackground = m_mounted->backgroundColor();
    const QRegion margin = QRegion(event->rect()).subtracted(m_mounted->geometry());
    for (const QRect& part : margin)
        painter.fillRect(part, m_paintedBackground);
}

QPointF TerminalHostView::pointInView(QPointF position, bool clamped) const
{
    QPointF point = position - QPointF(m_mounted->pos());
    if (clamped) {
        point.setX(std::clamp(point.x(), 0.0, std::max(0.0, m_mounted->width() - 1.0)));
        point.setY(std::clamp(point.y(), 0.0, std::max(0.0, m_mounted->height() - 1.0)));
    }
    return point;
}

void TerminalHostView::forwardMouse(QMouseEvent* event, bool clamped)
{
    if (!m_mounted) {
        event->ignore();
        return;
    }
    QMouseEvent copy(event->type(), pointInView(event->position(), clamped), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(m_mounted, &copy);
    event->setAccepted(copy.isAccepted());
}

void TerminalHostView::mousePressEvent(QMouseEvent* event)
{
    forwardMouse(event, true);
}

void TerminalHostView::mouseMoveEvent(QMouseEvent* event)
{
    forwardMouse(event, false);
}

void TerminalHostView::mouseReleaseEvent(QMouseEvent* event)
{
    forwardMouse(event, false);
}

void TerminalHostView::mouseDoubleClickEvent(QMouseEvent* event)
{
    forwardMouse(event, true);
}

void TerminalHostView::wheelEvent(QWheelEvent* event)
{
    if (!m_mounted) {
        event->ignore();
        return;
    }
    QWheelEvent copy(pointInView(event->position(), true), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                     event->pointingDevice());
    QCoreApplication::sendEvent(m_mounted, &copy);
    event->setAccepted(copy.isAccepted());
}

void TerminalHostView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_mounted) {
        event->ignore();
        return;
    }
    QContextMenuEvent copy(event->reason(), pointInView(event->pos(), true).toPoint(), event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(m_mounted, &copy);
    event->setAccepted(copy.isAccepted());
}

void TerminalHostView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitMountedView();
}

void TerminalHostView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleFocus();
}

bool TerminalHostView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mounted && event->type() == QEvent::Show)
        scheduleFocus();
    // The margin takes the terminal's background as it changes (a new theme, the opacity).
    if (watched == m_mounted && event->type() == QEvent::Paint && m_mounted->backgroundColor() != m_paintedBackground)
        update();
    return QWidget::eventFilter(watched, event);
}

// --- Focus ---

void TerminalHostView::setFocusRequestID(const std::optional<QUuid>& id)
{
    m_focusRequestID = id;
    scheduleFocus();
}

void TerminalHostView::scheduleFocus()
{
    if (m_focusRequestID == m_lastHandledFocusRequestID || m_focusAttemptPending)
        return;
    // After the change that asked for it has finished, as a window's own focus handling may
    // still run during it.
    m_focusAttemptPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_focusAttemptPending = false;
            if (m_focusRequestID)
                tryFocus(*m_focusRequestID);
        },
        Qt::QueuedConnection);
}

void TerminalHostView::tryFocus(const QUuid& id)
{
    if (m_lastHandledFocusRequestID == id || !m_mounted || m_mounted->parentWidget() != this)
        return;
    QWidget* window = m_mounted->window();
    if (window == m_mounted || !window->windowHandle() || !m_mounted->isVisible())
        return; // not in a shown window yet: tried again when it is shown
    m_mounted->setFocus(Qt::OtherFocusReason);
    if (window->focusWidget() != m_mounted)
        return;
    m_lastHandledFocusRequestID = id;
}

// --- Drops ---

std::optional<QString> TerminalHostView::droppedFilePath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return std::nullopt;
}

void TerminalHostView::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    if (onDropTargetChanged)
        onDropTargetChanged(targeted);
}

void TerminalHostView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFilePath(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

void TerminalHostView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFilePath(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TerminalHostView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void TerminalHostView::dropEvent(QDropEvent* event)
{
    const std::optional<QString> path = droppedFilePath(event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dropTargeted = false;
    // The work (typing, an upload) runs once the drag has ended.
    QMetaObject::invokeMethod(
        this,
        [this, path = *path] {
            if (onDrop)
                onDrop(path);
        },
        Qt::QueuedConnection);
}

ObservableTerminalView* TerminalHostView::mountedTerminalView() const
{
    return m_mounted;
}
