#pragma once

#include "Services/Remote/SSHHostEntry.h"

#include <QAbstractButton>

#include <functional>

class QMenu;

// One host of the sidebar's Hosts section: a server picture, the host's name and, when it has
// one, a detail line shortened in the middle. A click connects; the context menu connects,
// copies the launch command, and forgets a recent connection. Names and details come from the
// user's files and are drawn with control and bidi characters escaped.
class SSHHostRowView final : public QAbstractButton {
    Q_OBJECT

public:
    SSHHostRowView(const SSHHostEntry& entry, QWidget* parent = nullptr);
    ~SSHHostRowView() override;

    const SSHHostEntry& entry() const { return m_entry; }

    std::function<void()> onConnect;
    std::function<void()> onRemoveFromRecents;

    void setFontSize(qreal size);
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }
    // Called when the pointer enters (true) or leaves (false).
    std::function<void(bool)> onHoverChanged;

    // The context menu as it is shown ("Connect in New Session", "Copy Command" and, for a
    // recent connection, "Remove from Recents"); the caller owns it.
    QMenu* makeContextMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SSHHostEntry m_entry;
    qreal m_fontSize = 12;
    bool m_hovered = false;
};
