#pragma once

#include "Platform/Terminal/TerminalImageStore.h"

#include <QCache>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <unordered_map>
#include <unordered_set>

// Turns the images the screen model keeps (PNG, raw RGB and RGBA, sixel data) into pictures
// the renderers draw, and keeps them: one cache for every terminal of the process, by the
// image's serial number (unique in the process), so an image is decoded once however many
// views and renderers draw it.
//
// A small image is decoded when it is first asked for, as long as such decoding has not taken
// immediateBudget of the last frame's time already. Anything else is decoded on a thread of the
// decoder's own, so that no picture holds the GUI thread (and with it every session) for long:
// until it is ready picture() answers null and the renderers leave the image out, and then
// pictureReady() asks the views to draw again. A picture that cannot be decoded, or is larger
// than maximumPictureBytes, is never drawn, and is not tried again.
//
// Lives on the GUI thread; picture() is called from there only.
class TerminalImageDecoder : public QObject {
    Q_OBJECT

public:
    static TerminalImageDecoder& instance();

    // Decoded pictures kept for all terminals, and the largest one drawn (a 4096 by 4096 image).
    static constexpr qsizetype cacheBytes = qsizetype(192) << 20;
    static constexpr qsizetype maximumPictureBytes = qsizetype(64) << 20;
    // Decoded at once: images of up to this many pixels with up to this much data...
    static constexpr qint64 immediatePixels = 256 * 1024;
    static constexpr qsizetype immediateDataBytes = 256 * 1024;
    // ...while such decoding took less than this in the current 16 ms.
    static constexpr qint64 immediateBudgetMilliseconds = 8;

    // The picture of an image, or null while it is being decoded (or cannot be drawn). The
    // pointer is good until the next call.
    const QImage* picture(const TerminalImageStore::Image& image);

    // An image's picture, premultiplied ARGB; null when the data does not decode. Runs on any
    // thread.
    static QImage decode(TerminalImageStore::Format format, int width, int height, const QByteArray& data);

    // Waits until every decode asked for has been delivered (pictureReady emitted), processing
    // events meanwhile; false when that took longer than `milliseconds`. For tests.
    bool waitUntilIdle(int milliseconds);

Q_SIGNALS:
    // Pictures decoded on the decoder's thread have been added; views that show images draw
    // again.
    void pictureReady();

private:
    TerminalImageDecoder();
    ~TerminalImageDecoder() override;
    void deliver(quint64 serial, QImage picture);
    void keep(quint64 serial, QImage picture);
    bool immediateBudgetLeft();

    QCache<quint64, QImage> m_pictures;
    QThreadPool m_pool;
    std::unordered_set<quint64> m_decoding;
    std::unordered_set<quint64> m_undrawable;
    // When each picture last came back from the thread: one the cache has dropped again since
    // (more pictures on screen than the cache holds) is asked for again only after a second,
    // so that two pictures never take turns being decoded in a loop.
    std::unordered_map<quint64, qint64> m_deliveredAt;
    QElapsedTimer m_clock;
    qint64 m_windowStart = -1;
    qint64 m_spentInWindow = 0;
};
