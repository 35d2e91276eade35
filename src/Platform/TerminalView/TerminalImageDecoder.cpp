#include "Platform/TerminalView/TerminalImageDecoder.h"

#include "Platform/Terminal/TerminalSixelDecoder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstring>

namespace {

// Bookkeeping of serial numbers kept at most; past it the oldest facts are forgotten (a
// forgotten picture is only decoded once more).
constexpr std::size_t rememberedSerials = 4096;

} // namespace

TerminalImageDecoder& TerminalImageDecoder::instance()
{
    // Never destroyed: a decode may still run on the pool's thread when the process ends.
    static TerminalImageDecoder* const decoder = new TerminalImageDecoder;
    return *decoder;
}

TerminalImageDecoder::TerminalImageDecoder()
    : m_pictures(cacheBytes)
{
    // One thread: pictures come in the order they were asked for, and decoding never takes
    // more than one core from the sessions.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("terminal-images"));
    m_clock.start();
}

TerminalImageDecoder::~TerminalImageDecoder()
{
    m_pool.waitForDone();
}

QImage TerminalImageDecoder::decode(TerminalImageStore::Format format, int width, int height, const QByteArray& data)
{
    QImage picture;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    switch (format) {
    case TerminalImageStore::Format::Png:
        picture = QImage::fromData(data, "PNG");
        break;
    case TerminalImageStore::Format::Rgb:
        if (data.size() == qsizetype(width) * height * 3)
            picture = QImage(bytes, width, height, width * 3, QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32);
        break;
    case TerminalImageStore::Format::Rgba:
        if (data.size() == qsizetype(width) * height * 4)
            picture = QImage(bytes, width, height, width * 4, QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    case TerminalImageStore::Format::Sixel: {
        const TerminalSixelDecoder::Image sixel = TerminalSixelDecoder::decode(data, {width, height});
        if (sixel.width > 0) {
            const auto* pixels = reinterpret_cast<const uchar*>(sixel.rgba.constData());
            picture = QImage(pixels, sixel.width, sixel.height, sixel.width * 4, QImage::Format_RGBA8888)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        break;
    }
    }
    return picture;
}

const QImage* TerminalImageDecoder::picture(const TerminalImageStore::Image& image)
{
    const quint64 serial = image.serial;
    if (const QImage* kept = m_pictures.object(serial))
        return kept;
    if (m_decoding.count(serial) || m_undrawable.count(serial))
        return nullptr;
    const qint64 now = m_clock.elapsed();
    if (const auto delivered = m_deliveredAt.find(serial); delivered != m_deliveredAt.end() && now - delivered->second < 1000)
        return nullptr;
    if (qint64(image.width) * image.height * 4 > maximumPictureBytes) {
        m_undrawable.insert(serial);
        return nullptr;
    }

    const bool small = qint64(image.width) * image.height <= immediatePixels && image.data.size() <= immediateDataBytes;
    if (small && immediateBudgetLeft()) {
        const qint64 started = m_clock.elapsed();
        QImage decoded = decode(image.format, image.width, image.height, image.data);
        m_spentInWindow += m_clock.elapsed() - started;
        keep(serial, std::move(decoded));
        return m_pictures.object(serial);
    }

    m_decoding.insert(serial);
    // The data is shared, not copied: the store never changes an image's bytes in place.
    const TerminalImageStore::Format format = image.format;
    const int width = image.width;
    const int height = image.height;
    const QByteArray data = image.data;
    m_pool.start([this, serial, format, width, height, data] {
        QImage decoded = decode(format, width, height, data);
        QMetaObject::invokeMethod(this, [this, serial, decoded = std::move(decoded)]() mutable { deliver(serial, std::move(decoded)); },
                                  Qt::QueuedConnection);
    });
    return nullptr;
}

bool TerminalImageDecoder::immediateBudgetLeft()
{
    const qint64 now = m_clock.elapsed();
    if (m_windowStart < 0 || now - m_windowStart >= 16) {
        m_windowStart = now;
        m_spentInWindow = 0;
    }
    return m_spentInWindow < immediateBudgetMilliseconds;
}

void TerminalImageDecoder::keep(quint64 serial, QImage picture)
{
    if (m_undrawable.size() >= rememberedSerials)
        m_undrawable.clear();
    if (picture.isNull() || picture.sizeInBytes() > maximumPictureBytes) {
        m_undrawable.insert(serial);
        return;
    }
    const qsizetype cost = picture.sizeInBytes();
    m_pictures.insert(serial, new QImage(std::move(picture)), cost);
}

void TerminalImageDecoder::deliver(quint64 serial, QImage picture)
{
    m_decoding.erase(serial);
    if (m_deliveredAt.size() >= rememberedSerials)
        m_deliveredAt.clear();
    m_deliveredAt[serial] = m_clock.elapsed();
    keep(serial, std::move(picture));
    Q_EMIT pictureReady();
}

bool TerminalImageDecoder::waitUntilIdle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!m_decoding.empty()) {
        if (deadline.hasExpired())
            return false;
        m_pool.waitForDone(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
