#include "Platform/TerminalView/TerminalImagePainter.h"

#include "Platform/TerminalView/TerminalView.h"

#include <QCache>
#include <QImage>
#include <QPainter>

namespace {

// The decoded images of every terminal, by the store's address and the image's serial number.
QCache<QString, QImage>& decodedImages()
{
    static QCache<QString, QImage> cache(64 << 20); // cost in bytes
    return cache;
}

const QImage* decoded(const TerminalImageStore& store, const TerminalImageStore::Image& image)
{
    const QString key = QString::number(reinterpret_cast<quintptr>(&store)) + QLatin1Char(':') + QString::number(image.serial);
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

} // namespace

namespace TerminalImagePainter {

void paint(QPainter& painter, const TerminalView& view, QSizeF cellSize)
{
    const TerminalEmulator& emulator = view.emulator();
    const TerminalImageStore& store = emulator.images();
    if (store.placements().empty())
        return;
    const TerminalBuffer& buffer = emulator.activeBuffer();
    const int firstLine = view.bufferLineAt(0);
    for (const TerminalImageStore::Placement& placement : store.placements()) {
        const std::optional<int> line = buffer.bufferLineOf(placement.line);
        if (!line)
            continue;
        const int row = *line - firstLine;
        if (row + placement.rows <= 0 || row >= view.rows())
            continue;
        const TerminalImageStore::Image* image = store.image(placement.imageId);
        const QImage* picture = image ? decoded(store, *image) : nullptr;
        if (!picture)
            continue;
        const QRectF target(placement.column * cellSize.width(), row * cellSize.height(), placement.columns * cellSize.width(),
                            placement.rows * cellSize.height());
        painter.drawImage(target, *picture);
    }
}

} // namespace TerminalImagePainter
