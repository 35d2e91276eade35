#pragma once

#include "Views/Chrome/ChromeSymbol.h"

#include <QWidget>

class ChromePalette;

// A chrome symbol as a widget of a fixed square size, drawn in a colour of ChromePalette that
// is read each time it paints, so it follows the desktop's palette. Decorative: it is hidden
// from accessibility and transparent to the mouse.
//
//     auto* icon = new ChromeSymbolView(ChromeSymbol::Name::stopCircle, &ChromePalette::warning, 20, this);
class ChromeSymbolView final : public QWidget {
    Q_OBJECT

public:
    using ColorRole = QColor (ChromePalette::*)() const;

    ChromeSymbolView(ChromeSymbol::Name name, ColorRole color, int side, QWidget* parent = nullptr);
    ~ChromeSymbolView() override;

    ChromeSymbol::Name name() const { return m_name; }
    void setName(ChromeSymbol::Name name);
    ColorRole colorRole() const { return m_color; }
    void setColorRole(ColorRole color);
    // The colour it draws in now.
    QColor color() const;

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChromeSymbol::Name m_name;
    ColorRole m_color;
    int m_side;
};
