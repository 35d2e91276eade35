#include "Platform/TerminalView/TerminalImagePainter.h"

#include "Platform/TerminalView/TerminalImageLayout.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QCache>
#include <QImage>
#include <QPainter>

namespace {

// The decoded images of every terminal, by the image's serial number (unique in the process).
QCache<QString, QImage>& decodedImages()
{
    static QCache<QString, QImage> cache(64 << 20); // cost in bytes
    return cache;
}

} // namespace

namespace TerminalImagePainter {

const QImage* decoded(const TerminalImageStore::Image& image)
{
    const QString key = QString::number(image.serial);
    QCache<QString, QImage>& cache = decodedImages();
    if (const QImage* cached = cache.object(key))
        return cached;
    QImage result;
    const auto* bytes = reinterpret_cast<const uchar*>(image.data.constData());
    switch (image.format) {
    case TerminalImageStore::Format::Png:
        result = QImage::fromData(image.data, "PNG");
        break;
    case TerminalImageStore::Format::Rgb:
        result = QImage(bytes, image.width, image.height, image.width * 3, QImage::Format_RGB888).copy();
        break;
    case TerminalImageStore::Format::Rgba:
        result = QImage(bytes, image.width, image.height, image.width * 4, QImage::Format_RGBA8888).copy();
        break;
    }
    if (result.isNull())
        return nullptr;
    auto* stored = new QImage(std::move(result));
    const auto cost = static_cast<qsizetype>(stored->sizeInBytes());
    if (!cache.insert(key, stored, cost))
        return nullptr; // larger than the whole cache
    return cache.object(key);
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
