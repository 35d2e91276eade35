#include "Platform/TerminalView/TerminalImagePainter.h"

#include "Platform/TerminalView/TerminalImageDecoder.h"
#include "Platform/TerminalView/TerminalImageLayout.h"

#include <QImage>
#include <QPainter>

namespace TerminalImagePainter {

const QImage* decoded(const TerminalImageStore::Image& image)
{
    return TerminalImageDecoder::instance().picture(image);
}

void paint(QPainter& painter, const std::vector<TerminalImageLayout::Item>& items, TerminalImageLayout::Layer layer)
{
    for (const TerminalImageLayout::Item& item : items) {
        if (item.layer != layer)
            continue;
        const QImage* picture = decoded(*item.image);
        if (picture)
            painter.drawImage(item.target, *picture, item.source.intersected(QRectF(picture->rect())));
    }
}

} // namespace TerminalImagePainter
