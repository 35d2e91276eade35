#pragma once

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QVariantAnimation;
class TerminalView;

// The terminal's overlay scrollbar: a thin thumb at the right edge over the text that shows
// which part of the history is on screen. It appears while the view scrolls and while the
// pointer is over it, and fades away hideDelay after the last of either; dragging the thumb or
// clicking the track scrolls the view. It takes no room from the grid, no keyboard focus, and
// has nothing to show (and stays hidden) while there is no history, as on the alternate
// screen.
//
// The terminal makes one as its child and tells it when the viewport moved. Main thread only.
class TerminalScrollBar final : public QWidget {
    Q_OBJECT

public:
    // Width of the strip that reacts to the pointer, at the terminal's right edge.
    static constexpr int stripWidth = 12;
    static constexpr std::chrono::milliseconds hideDelay{1200};
    static constexpr qreal minimumThumbHeight = 24;

    // The thumb in a track of `trackHeight`: its top and height.
    struct Thumb {
        qreal top = 0;
        qreal height = 0;
        bool operator==(const Thumb&) const = default;
    };
    // Absent when there is nothing to scroll (no history or no rows).
    static std::optional<Thumb> thumb(int historyLines, int rows, int scrollOffset, qreal trackHeight);
    // The scroll position (1.0 the live screen, 0.0 the top of the history) for a thumb whose
    // top lies at `thumbTop`.
    static double positionForThumbTop(qreal thumbTop, const Thumb& thumb, qreal trackHeight);

    // `clock` times the fading; it must outlive the scrollbar.
    TerminalScrollBar(TerminalView& terminal, Clock& clock);
    ~TerminalScrollBar() override;

    // The viewport moved: the scrollbar shows, and hides again after hideDelay.
    void viewportMoved();
    // Whether the thumb is drawn now.
    bool isRevealed() const { return m_revealed; }
    // The current thumb in this widget's coordinates; absent with nothing to scroll.
    std::optional<Thumb> currentThumb() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void syncPresence();
    void reveal();
    void scheduleHide();
    void hideIfIdle();
    void dragTo(qreal y);
    void fadeTo(qreal opacity);
    qreal trackHeight() const;

    TerminalView& m_terminal;
    std::unique_ptr<ClockTimer> m_hideTimer;
    bool m_revealed = false;
    bool m_hovered = false;
    bool m_dragging = false;
    qreal m_grabOffset = 0;
    bool m_presenceCheckQueued = false;
    // How strongly it is drawn, 0 to 1: a short fade between hidden and shown.
    qreal m_opacity = 0;
    QVariantAnimation* m_fade;
};
