#include "Views/Terminal/TerminalHostView.h"

#include "Views/Terminal/ObservableTerminalView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

TerminalHostView::TerminalHostView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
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
    if (m_mounted->geometry() != rect())
        m_mounted->setGeometry(rect());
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
