#pragma once

#include <QToolButton>

// A tool button of the window chrome that opens its menu at once when clicked, drawn without
// the arrow that marks a menu (the button's own symbol or text says it). It draws through the
// style with the widget's palette, so it follows a change of theme like any other widget; a
// style sheet that hides the arrow would keep the button in the colours it started with.
class ChromeMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit ChromeMenuButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
