#pragma once

#include <QWidget>

class ChromeTransition;

// The highlight of a terminal pane while a file is dragged over it: a faint accent fill and an
// accent outline (1.5 points, corner radius 8) inside the pane's edge, faded in and out with
// ChromeMotion::hover(). Transparent to the mouse.
class TerminalDropHighlightView final : public QWidget {
    Q_OBJECT

public:
    explicit TerminalDropHighlightView(QWidget* parent = nullptr);
    ~TerminalDropHighlightView() override;

    bool isTargeted() const { return m_targeted; }
    void setTargeted(bool targeted);
    // How strongly it is drawn now, 0...1.
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_targeted = false;
    double m_from = 0;
    ChromeTransition* m_transition;
};
