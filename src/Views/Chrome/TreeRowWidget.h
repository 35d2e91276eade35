#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class QMenu;
class QTimer;

// What every line of a file tree does alike: it lights up under the pointer, fills a rounded
// shape indented to its level behind itself, waits out the double-click interval before a
// click counts as a single click, and opens its context menu. What a row shows, its fill and
// what its clicks and menu do are its subclass's.
//
// Main thread only.
class TreeRowWidget : public QWidget {
    Q_OBJECT

public:
    int level() const { return m_level; }

    // The fill behind the line (transparent for none).
    virtual QColor backgroundFill() const = 0;
    // A click that was not the first of a double click.
    virtual void handleTap() = 0;
    virtual void handleDoubleClick() = 0;
    virtual QMenu* makeContextMenu(QWidget* parent) = 0;

protected:
    TreeRowWidget(int level, QWidget* parent);

    bool isHovered() const { return m_isHovered; }
    // The left button went down on the row and has not been released, dragged or double-clicked.
    bool isPressed() const { return m_pressed; }
    QPoint pressPosition() const { return m_pressPosition; }
    void endPress() { m_pressed = false; }
    // Forgets a click still waiting to see whether a second one follows.
    void cancelPendingTap();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_level;
    bool m_isHovered = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
    QTimer* m_singleClick;
};
