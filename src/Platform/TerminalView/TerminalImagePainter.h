#pragma once

#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/Terminal/TerminalImageStore.h"

#include <QSizeF>

class QImage;
class QPainter;
class TerminalView;

// Draws the images programs placed (sixel, kitty graphics) over the cells they cover, where
// TerminalImageLayout puts them, decoding the data the screen model keeps (PNG through Qt's
// image readers, raw RGB and RGBA). Decoded images are cached by their serial number, so an
// image is decoded once; the GPU renderer takes its textures from the same cache.
namespace TerminalImagePainter {

// Draws the images of one layer.
void paint(QPainter& painter, const std::vector<TerminalImageLayout::Item>& items, TerminalImageLayout::Layer layer);

// The image decoded, from the cache when it is there; null when it cannot be decoded or is
// larger than the whole cache (64 MB decoded). The pointer is good until the next call.
const QImage* decoded(const TerminalImageStore::Image& image);

} // namespace TerminalImagePainter
