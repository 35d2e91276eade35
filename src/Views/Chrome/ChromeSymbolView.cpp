#include "Views/Chrome/ChromeSymbolView.h"

#include "Views/Chrome/ChromePalette.h"

#include <QPainter>

ChromeSymbolView::ChromeSymbolView(ChromeSymbol::Name name, ColorRole color, int side, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

ChromeSymbolView::~ChromeSymbolView() = default;

void ChromeSymbolView::setName(ChromeSymbol::Name name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void ChromeSymbolView::setColorRole(ColorRole color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QColor ChromeSymbolView::color() const
{
    return (ChromePalette::current().*m_color)();
}

void ChromeSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChromeSymbol::paint(painter, m_name, QRectF(rect()), color());
}
