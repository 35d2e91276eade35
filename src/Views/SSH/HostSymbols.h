#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The small pictures of the host list: a server rack (a host), a clock (a recent connection)
// and a plus in a circle (connect to another host), drawn in one colour.
namespace HostSymbols {

enum class Name { serverRack, clock, plusCircle };

void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);
QIcon icon(Name name, const QColor& color, int size);

} // namespace HostSymbols
