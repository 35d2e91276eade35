#pragma once

#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/Terminal/TerminalImageStore.h"

#include <QSizeF>

class QImage;
class QPainter;
class TerminalView;

// Draws the images programs placed (sixel, kitty graphics) over the cells they cover, where
// TerminalImageLayout puts them, with the pictures TerminalImageDecoder makes of the data the
// screen model keeps; the GPU renderer takes its textures from the same pictures. An image
// whose picture is not decoded yet is left out until it is.
namespace TerminalImagePainter {

// Draws the images of one layer.
void paint(QPainter& painter, const std::vector<TerminalImageLayout::Item>& items, TerminalImageLayout::Layer layer);

// The image's picture; null while it is being decoded, or when it cannot be decoded or is
// larger than TerminalImageDecoder::maximumPictureBytes. The pointer is good until the next
// call.
const QImage* decoded(const TerminalImageStore::Image& image);

} // namespace TerminalImagePainter
