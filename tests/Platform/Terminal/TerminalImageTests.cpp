// Images of the kitty graphics protocol: kept as sent, placed at the cursor, scrolled with their
// line, bounded, and never read from files.
#include "Platform/Terminal/TerminalSixelDecoder.h"

#include "TerminalTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// An RGB image sent as programs send it: in chunks of 4096 base64 bytes.
QByteArray rgbCommand(const QByteArray& keys, int width, int height)
{
    const QByteArray data = QByteArray(width * height * 3, '\x40').toBase64();
    QByteArray command;
    for (qsizetype at = 0; at < data.size(); at += 4096) {
        const bool more = at + 4096 < data.size();
        const QByteArray head = at == 0 ? keys + ",f=24,s=" + QByteArray::number(width) + ",v=" + QByteArray::number(height) + ",m=" : "m=";
        command += "\x1b_G" + head + (more ? "1" : "0") + ';' + data.mid(at, 4096) + "\x1b\\";
    }
    return command;
}

} // namespace

TEST(TerminalImages, DirectTransmissionIsStoredPlacedAndAnswered)
{
    TerminalEmulator emulator(20, 6, 50);
    RecordingListener listener;
    emulator.setListener(&listener);
    emulator.setCellPixelSize(10, 20);
    emulator.feed("x\x1b[2;3H");
    emulator.feed(rgbCommand("a=T,i=7", 25, 30)); // 3 cells wide, 2 rows high
    EXPECT_EQ(listener.replies, QByteArray("\x1b_Gi=7;OK\x1b\\"));
    const TerminalImageStore& images = emulator.images();
    ASSERT_NE(images.image(7), nullptr);
    EXPECT_EQ(images.image(7)->width, 25);
    ASSERT_EQ(images.placements().size(), 1u);
    const TerminalImageStore::Placement placement = images.placements().front();
    EXPECT_EQ(placement.line, emulator.lineIdAtScreenRow(1));
    EXPECT_EQ(placement.column, 2);
    EXPECT_EQ(placement.columns, 3);
    EXPECT_EQ(placement.rows, 2);
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{2, 5})) << "past the image, on its last row";

    // The placement scrolls with its line into the history.
    emulator.feed("\x1b[6;1H\n\n\n");
    EXPECT_EQ(emulator.activeBuffer().bufferLineOf(placement.line), 1);

    // Quiet, query, place again, chunks, delete.
    listener.replies.clear();
    emulator.feed(rgbCommand("a=t,i=8,q=1", 1, 1));
    EXPECT_TRUE(listener.replies.isEmpty()) << "q=1 keeps success quiet";
    emulator.feed(rgbCommand("a=q,i=9", 1, 1));
    EXPECT_EQ(listener.replies, QByteArray("\x1b_Gi=9;OK\x1b\\"));
    EXPECT_EQ(images.image(9), nullptr) << "a query stores nothing";
    emulator.feed("\x1b_Ga=p,i=8,c=4,r=1\x1b\\");
    EXPECT_EQ(images.placements().back().columns, 4);
    const QByteArray data = QByteArray(2 * 2 * 4, '\x7f').toBase64();
    emulator.feed("\x1b_Ga=t,i=10,f=32,s=2,v=2,m=1;" + data.left(8) + "\x1b\\");
    EXPECT_EQ(images.image(10), nullptr);
    emulator.feed("\x1b_Gm=0;" + data.mid(8) + "\x1b\\");
    ASSERT_NE(images.image(10), nullptr);
    EXPECT_EQ(images.image(10)->data.size(), 16);
    emulator.feed("\x1b_Ga=d,d=I,i=7\x1b\\");
    EXPECT_EQ(images.image(7), nullptr);
    EXPECT_EQ(images.placements().size(), 1u);
    ASSERT_EQ(images.placements().size(), 1u);
    emulator.feed("\x1b[6;1H\n\n\n\n\n\n\x1b_Ga=p,i=8\x1b\\\x1b[2J");
    EXPECT_EQ(images.placements().size(), 1u) << "erasing the screen removes the images on it, not those in the history";
    emulator.feed("\x1b_Ga=d\x1b\\");
    EXPECT_TRUE(images.placements().empty());
    emulator.feed("\x1b" "c");
    EXPECT_EQ(images.image(8), nullptr) << "RIS drops the images";
}

TEST(TerminalImages, PngSizesComeFromTheImage)
{
    QImage picture(30, 50, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    TerminalEmulator emulator(20, 6, 50);
    emulator.setCellPixelSize(10, 20);
    emulator.feed("\x1b_Ga=T,f=100;" + png.toBase64() + "\x1b\\");
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    const TerminalImageStore::Placement placement = emulator.images().placements().front();
    EXPECT_EQ(placement.columns, 3);
    EXPECT_EQ(placement.rows, 3);
    const TerminalImageStore::Image* image = emulator.images().image(placement.imageId);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, TerminalImageStore::Format::Png);
    EXPECT_EQ(image->height, 50);
}

TEST(TerminalImages, BadOrUnsafeCommandsAreRefused)
{
    TerminalEmulator emulator(20, 6, 50);
    RecordingListener listener;
    emulator.setListener(&listener);
    struct Case {
        QByteArray command;
        QByteArray reply;
    };
    const Case cases[] = {
        {"\x1b_Ga=T,i=1,t=f;" + QByteArray("/etc/passwd").toBase64() + "\x1b\\", "\x1b_Gi=1;EINVAL:only direct transmission is accepted\x1b\\"},
        {"\x1b_Ga=T,i=2,t=t;" + QByteArray("/tmp/tty-graphics-protocol-x").toBase64() + "\x1b\\", "\x1b_Gi=2;EINVAL:only direct transmission is accepted\x1b\\"},
        {"\x1b_Ga=T,i=3,f=24,s=4,v=4;" + QByteArray(5, 'a').toBase64() + "\x1b\\", "\x1b_Gi=3;EINVAL:size does not match the data\x1b\\"},
        {"\x1b_Ga=T,i=4,f=100;" + QByteArray("not a png at all, really not").toBase64() + "\x1b\\", "\x1b_Gi=4;EBADPNG:not a PNG image\x1b\\"},
        {"\x1b_Ga=T,i=5,f=24,s=1,v=1;@@@@\x1b\\", "\x1b_Gi=5;EINVAL:bad payload\x1b\\"},
        {"\x1b_Ga=p,i=6\x1b\\", "\x1b_Gi=6;ENOENT:no such image\x1b\\"},
        {"\x1b_Ga=T,f=24,s=1,v=1,t=f;AAAA\x1b\\", ""}, // no id: no answer
    };
    for (const Case& c : cases) {
        listener.replies.clear();
        emulator.feed(c.command);
        EXPECT_EQ(listener.replies, c.reply) << c.command.left(24).toStdString();
    }
    EXPECT_TRUE(emulator.images().placements().empty());

    // Memory stays bounded: the oldest images go.
    const int side = 1000; // 3 MB each
    for (int i = 0; i < 25; ++i)
        emulator.feed(rgbCommand("a=t,q=2,i=" + QByteArray::number(100 + i), side, side));
    EXPECT_LE(emulator.images().memoryUsage(), TerminalImageStore::maximumBytes + (1 << 20));
    EXPECT_EQ(emulator.images().image(100), nullptr);
    EXPECT_NE(emulator.images().image(124), nullptr);
}

TEST(TerminalImages, SixelImagesAreDecodedAndPlaced)
{
    // Red 3x6, then on the next band a green run of 2 with only the top pixel set.
    const TerminalSixelDecoder::Image image = TerminalSixelDecoder::decode("\"1;1;3;12#1;2;100;0;0#1~~~-#2;2;0;100;0!2@");
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 7);
    const auto pixel = [&image](int x, int y) {
        const auto* p = reinterpret_cast<const unsigned char*>(image.rgba.constData()) + (y * image.width + x) * 4;
        return QByteArray(reinterpret_cast<const char*>(p), 4).toHex();
    };
    EXPECT_EQ(pixel(2, 5), QByteArray("ff0000ff"));
    EXPECT_EQ(pixel(1, 6), QByteArray("00ff00ff"));
    EXPECT_EQ(pixel(2, 6), QByteArray("00000000")) << "pixels never drawn are transparent";
    EXPECT_EQ(TerminalSixelDecoder::decode("#5;1;120;50;100~").rgba.left(3).toHex(), QByteArray("ff0000")) << "HLS: hue 0 is blue, 120 red";
    EXPECT_EQ(TerminalSixelDecoder::decode("#5;1;240;50;100~").rgba.left(3).toHex(), QByteArray("00ff00"));
    EXPECT_EQ(TerminalSixelDecoder::decode("#1$$--\r\n").width, 0) << "nothing drawn";

    // Huge repeats and endless bands stay within the bounds.
    const TerminalSixelDecoder::Image huge = TerminalSixelDecoder::decode("!999999999~" + QByteArray(1000, '-') + "~");
    EXPECT_EQ(huge.width, TerminalSixelDecoder::maximumSide);
    EXPECT_LE(huge.height, TerminalSixelDecoder::maximumSide);

    TerminalEmulator emulator(20, 6, 50);
    emulator.setCellPixelSize(10, 20);
    emulator.feed("ab\x1bPq#1;2;0;0;100!25~-!25~-!25~-!25~\x1b\\c"); // 25x24: 3 cells by 2 rows
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    const TerminalImageStore::Placement placement = emulator.images().placements().front();
    EXPECT_EQ(placement.column, 2);
    EXPECT_EQ(placement.columns, 3);
    EXPECT_EQ(placement.rows, 2);
    EXPECT_EQ(emulator.screenLine(1).text(TerminalLine::Trailing::Trim), QStringLiteral("  c")) << "text goes on from the image's last row";
}
