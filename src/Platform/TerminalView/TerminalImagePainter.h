#pragma once

#include <QSizeF>

class QPainter;
class TerminalView;

// Draws the images programs placed with the kitty graphics protocol over the cells they cover,
// decoding the data the screen model keeps (PNG through Qt's image readers, raw RGB and RGBA).
// Decoded images are cached by their serial number, so an image is decoded once.
namespace TerminalImagePainter {

void paint(QPainter& painter, const TerminalView& view, QSizeF cellSize);

} // namespace TerminalImagePainter
