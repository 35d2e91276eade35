#pragma once

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ObservableTerminalView;
class QMimeData;

// The container a terminal pane shows a session's terminal view in. The view belongs to the
// session's controller, never to the host: attach() re-parents it into the host, which keeps it
// filling its bounds and refers to it weakly. Moving the view into another host takes it out of
// this one; destroying the host leaves the view alive (it steps out of a host that is being
// destroyed), so switching sessions or rebuilding the pane never restarts a shell or loses
// scrollback.
//
// Focus: each new focus request identifier makes the terminal view the focus widget of its
// window once. The identifier counts as handled only after that worked, so a request made
// while the view is not yet in a shown window is tried again when the host or the view is
// shown, and a handled request is never repeated (a click elsewhere is not undone later).
//
// Padding: the view sits `padding` pixels inside the host's bounds, so that text never touches
// the window's edge, and the host fills that margin with the terminal's background. A press,
// a drag, a wheel turn or a right click on the margin goes to the terminal as if it were on the
// nearest cell (a selection can start left of the first column).
//
// Drops: the host accepts drags that carry a local file and hands the first file's path to
// onDrop, after the drop has returned (posted to the main thread); web links and text are
// refused. While an acceptable drag hovers, onDropTargetChanged reports true.
//
// Main thread only.
class TerminalHostView final : public QWidget {
    Q_OBJECT

public:
    // The margin around the terminal, in pixels (xterm and foot leave 2, Konsole 1).
    static constexpr int padding = 4;

    explicit TerminalHostView(QWidget* parent = nullptr);
    ~TerminalHostView() override;

    // Mounts `view` (nothing when it is already mounted): the previous view leaves the host,
    // the new one is placed at the host's bounds, or keeps its frame while the host has no
    // size yet. Null unmounts.
    void attach(ObservableTerminalView* view);
    ObservableTerminalView* mountedTerminalView() const;

    // Asks for the keyboard focus in the terminal once for `id`.
    void setFocusRequestID(const std::optional<QUuid>& id);
    std::optional<QUuid> focusRequestID() const { return m_focusRequestID; }
    // The last request that actually moved the focus into the terminal.
    std::optional<QUuid> lastHandledFocusRequestID() const { return m_lastHandledFocusRequestID; }

    // Called on the main thread with the path of a dropped file.
    std::function<void(const QString& path)> onDrop;
    // An acceptable drag entered (true) or left or dropped (false).
    std::function<void(bool targeted)> onDropTargetChanged;

    // The path of the first local file among the URLs of `data`; absent when it holds none.
    static std::optional<QString> droppedFilePath(const QMimeData* data);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitMountedView();
    void scheduleFocus();
    void tryFocus(const QUuid& id);
    void setDropTargeted(bool targeted);
    // Hands a mouse event on the margin to the terminal, at the nearest point of it (`clamped`)
    // or as far outside it as it was (a drag that leaves the terminal scrolls it).
    void forwardMouse(QMouseEvent* event, bool clamped);
    QPointF pointInView(QPointF position, bool clamped) const;

    QPointer<ObservableTerminalView> m_mounted;
    std::optional<QUuid> m_focusRequestID;
    std::optional<QUuid> m_lastHandledFocusRequestID;
    bool m_focusAttemptPending = false;
    bool m_dropTargeted = false;
    // The background the margin was last filled with.
    QColor m_paintedBackground;
};
