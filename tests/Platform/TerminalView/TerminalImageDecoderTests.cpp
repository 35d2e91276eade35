// Pictures of the images the screen model keeps: small ones at once, large ones on the
// decoder's thread while the renderers leave them out, and a picture that cannot be drawn is
// not tried again.
#include "Platform/TerminalView/TerminalImageDecoder.h"

#include "Platform/Terminal/TerminalEmulator.h"

#include <QBuffer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The images a terminal keeps for these bytes, newest last.
std::vector<TerminalImageStore::Image> imagesOf(const QByteArray& bytes)
{
    TerminalEmulator emulator(80, 24, 10);
    emulator.feed(bytes);
    std::vector<TerminalImageStore::Image> images;
    for (const TerminalImageStore::Placement& placement : emulator.images().placements())
        images.push_back(*emulator.images().image(placement.imageId));
    return images;
}

QByteArray sixelOf(int width, int bands)
{
    return "\x1bPq#1;2;0;100;0" + ("!" + QByteArray::number(width) + "~-").repeated(bands) + "\x1b\\";
}

} // namespace

TEST(TerminalImageDecoder, SmallPicturesAreReadyAtOnceAndLargeOnesComeLater)
{
    TerminalImageDecoder& decoder = TerminalImageDecoder::instance();
    ASSERT_TRUE(decoder.waitUntilIdle(60000));
    QSignalSpy ready(&decoder, &TerminalImageDecoder::pictureReady);

    const std::vector<TerminalImageStore::Image> small = imagesOf(sixelOf(40, 4));
    ASSERT_EQ(small.size(), 1u);
    const QImage* picture = decoder.picture(small.front());
    ASSERT_NE(picture, nullptr) << "a small image is decoded when first asked for";
    EXPECT_EQ(picture->size(), QSize(40, 24));
    EXPECT_EQ(picture->pixelColor(39, 23), QColor(0, 255, 0));

    // 1000 by 996 pixels: more than is decoded on the GUI thread.
    const std::vector<TerminalImageStore::Image> large = imagesOf(sixelOf(1000, 166));
    ASSERT_EQ(large.size(), 1u);
    ASSERT_GT(qint64(large.front().width) * large.front().height, TerminalImageDecoder::immediatePixels);
    EXPECT_EQ(decoder.picture(large.front()), nullptr) << "left out until the decoder's thread is done";
    EXPECT_EQ(decoder.picture(large.front()), nullptr) << "asked again meanwhile: still one decode";
    ASSERT_TRUE(decoder.waitUntilIdle(60000)) << "waiting for the large picture";
    EXPECT_EQ(ready.count(), 1);
    picture = decoder.picture(large.front());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(1000, 996));
    EXPECT_EQ(picture->pixelColor(999, 995), QColor(0, 255, 0));

    // A PNG that does not decode is never drawn, and not tried again.
    TerminalImageStore::Image broken;
    broken.format = TerminalImageStore::Format::Png;
    broken.width = 2000;
    broken.height = 2000;
    broken.data = "\x89PNG\r\n\x1a\n broken";
    broken.serial = large.front().serial + 1000000;
    EXPECT_EQ(decoder.picture(broken), nullptr);
    ASSERT_TRUE(decoder.waitUntilIdle(60000)) << "waiting for the broken picture";
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(decoder.picture(broken), nullptr);
    EXPECT_TRUE(decoder.waitUntilIdle(0)) << "no second attempt";
    EXPECT_EQ(ready.count(), 2);
}
