#pragma once

#include "Views/Chrome/ChromeSymbol.h"

#include <QAbstractButton>

// A borderless button that shows only a chrome symbol: the secondary text colour, the tertiary
// one while disabled, and a soft hover fill (ChromePalette::hoverFill()) under the pointer.
// Its accessible name and tool tip come from the caller.
class ChromeSymbolButton final : public QAbstractButton {
    Q_OBJECT

public:
    ChromeSymbolButton(ChromeSymbol::Name name, int side, QWidget* parent = nullptr);
    ~ChromeSymbolButton() override;

    ChromeSymbol::Name name() const { return m_name; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChromeSymbol::Name m_name;
    int m_side;
};
