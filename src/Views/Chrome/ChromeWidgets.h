#pragma once

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

// Small widgets of the window chrome that the sidebar, the toolbar and the main window share.

// A short text on a filled capsule ("SSH", "Exited").
class CapsuleBadge final : public QLabel {
    Q_OBJECT

public:
    explicit CapsuleBadge(const QString& text, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    // A chrome colour, read as it paints, so that it follows a change of theme.
    void setFill(ChromePalette::Role fill);
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    ChromePalette::Role m_fillRole = nullptr;
};

// A borderless button that draws one chrome symbol, optionally on a filled circle, optionally
// turned (a chevron pointing down is turned by 90°).
class SymbolButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SymbolButton(ChromeSymbol::Name symbol, QWidget* parent = nullptr);

    void setSymbolColor(const QColor& color);
    // A chrome colour, read as it paints, so that it follows a change of theme.
    void setSymbolColor(ChromePalette::Role color);
    // The symbol's side in logical pixels.
    void setSymbolSize(qreal size);
    // The button's side; the symbol sits in its centre.
    void setSide(int side);
    // A circle behind the symbol; invalid for none.
    void setCircleFill(const QColor& fill);
    void setCircleFill(ChromePalette::Role fill);
    void setRotation(qreal degrees);
    qreal rotation() const { return m_rotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChromeSymbol::Name m_symbol;
    QColor m_color;
    QColor m_circleFill;
    ChromePalette::Role m_colorRole = nullptr;
    ChromePalette::Role m_circleFillRole = nullptr;
    qreal m_symbolSize = 12;
    int m_side = 18;
    qreal m_rotation = 0;
};

// A wide button on a glass panel (the sidebar's "New Session"): a symbol and a label,
// leading-aligned, lighter under the pointer.
class GlassButton final : public QAbstractButton {
    Q_OBJECT

public:
    GlassButton(ChromeSymbol::Name symbol, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ChromeSymbol::Name m_symbol;
    bool m_hovered = false;
};
