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
    emulator.feed("\x1b_Ga=p,i=8\x1b\\\x1b_Ga=d\x1b\\");
    ASSERT_EQ(images.placements().size(), 1u) << "d=a deletes the placements on the screen, not those in the history";
    EXPECT_FALSE(emulator.screenRowOfLine(images.placements().front().line));
    emulator.feed("\x1b_Ga=d,d=i,i=8\x1b\\");
    EXPECT_TRUE(images.placements().empty());
    emulator.feed("\x1b" "c");
    EXPECT_EQ(images.image(8), nullptr) << "RIS drops the images";
}

// Pictures decoded for drawing are cached by serial number for every terminal at once: two
// terminals' images (the first of each, the same id) never share one.
TEST(TerminalImages, SerialNumbersAreUniqueAcrossTerminals)
{
    TerminalEmulator first(20, 6, 50);
    TerminalEmulator second(20, 6, 50);
    first.feed(rgbCommand("a=t,i=1", 2, 2));
    second.feed(rgbCommand("a=t,i=1", 2, 2));
    ASSERT_NE(first.images().image(1), nullptr);
    ASSERT_NE(second.images().image(1), nullptr);
    EXPECT_NE(first.images().image(1)->serial, second.images().image(1)->serial);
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
        {"\x1b_Ga=T,i=1,t=x;" + QByteArray("/etc/passwd").toBase64() + "\x1b\\", "\x1b_Gi=1;EINVAL:unknown transmission medium\x1b\\"},
        {"\x1b_Ga=T,i=2,o=q,f=24,s=1,v=1;AAAA\x1b\\", "\x1b_Gi=2;EINVAL:unknown compression\x1b\\"},
        {"\x1b_Ga=T,i=2,f=24,s=1,v=1,c=-1;AAAA\x1b\\", "\x1b_Gi=2;EINVAL:bad keys\x1b\\"},
        {"\x1b_Ga=T,i=2,I=3,f=24,s=1,v=1;AAAA\x1b\\", "\x1b_Gi=2,I=3;EINVAL:both an image id and an image number\x1b\\"},
        {"\x1b_Ga=T,i=2,f=24,s=1,v=1,x=1;AAAA\x1b\\", "\x1b_Gi=2;EINVAL:the source rectangle is outside the image\x1b\\"},
        {"\x1b_Ga=p,i=2,U=1\x1b\\", "\x1b_Gi=2;ENOTSUP:placeholder placements are not supported\x1b\\"},
        {"\x1b_Ga=T,i=3,U=1,f=24,s=1,v=1;AAAA\x1b\\", "\x1b_Gi=3;ENOTSUP:placeholder placements are not supported\x1b\\"},
        {"\x1b_Ga=T,i=2,f=32,s=5000,v=5000;AAAA\x1b\\", "\x1b_Gi=2;EFBIG:image too large\x1b\\"},
        {"\x1b_Ga=T,i=2,f=7,s=1,v=1;AAAA\x1b\\", "\x1b_Gi=2;EINVAL:unknown format\x1b\\"},
        {"\x1b_Ga=f,i=2,f=24,s=1,v=1;AAAA\x1b\\", "\x1b_Gi=2;ENOTSUP:animation is not supported\x1b\\"},
        {"\x1b_Ga=a,i=2,s=1\x1b\\", "\x1b_Gi=2;ENOTSUP:animation is not supported\x1b\\"},
        {"\x1b_Ga=c,i=2,x=1\x1b\\", "\x1b_Gi=2;ENOTSUP:animation is not supported\x1b\\"},
        {"\x1b_Ga=Z,i=2\x1b\\", "\x1b_Gi=2;EINVAL:unknown action\x1b\\"},
        {"\x1b_Ga=T,i=3,f=24,s=4,v=4;" + QByteArray(5, 'a').toBase64() + "\x1b\\", "\x1b_Gi=3;EINVAL:size does not match the data\x1b\\"},
        {"\x1b_Ga=T,i=4,f=100;" + QByteArray("not a png at all, really not").toBase64() + "\x1b\\", "\x1b_Gi=4;EBADPNG:not a PNG image\x1b\\"},
        {"\x1b_Ga=T,i=5,f=24,s=1,v=1;@@@@\x1b\\", "\x1b_Gi=5;EINVAL:bad payload\x1b\\"},
        {"\x1b_Ga=p,i=6\x1b\\", "\x1b_Gi=6;ENOENT:no such image\x1b\\"},
        {"\x1b_Ga=T,f=24,s=1,v=1,t=f;AAAA\x1b\\", ""}, // no id: no answer
    };
    // Serials come from one counter for the whole process: the one image 2 got when it was stored.
    std::uint64_t storedSerial = 0;
    for (const Case& c : cases) {
        listener.replies.clear();
        emulator.feed(c.command);
        EXPECT_EQ(listener.replies, c.reply) << c.command.left(24).toStdString();
        if (storedSerial == 0 && emulator.images().image(2))
            storedSerial = emulator.images().image(2)->serial;
    }
    EXPECT_TRUE(emulator.images().placements().empty());
    ASSERT_NE(emulator.images().image(2), nullptr) << "a=T keeps the image when only its placement fails (x=1)";
    EXPECT_EQ(emulator.images().image(2)->serial, storedSerial) << "nothing after it (animation commands included) changed it";

    // Memory stays bounded: the oldest images go.
    const int side = 1000; // 3 MB each
    for (int i = 0; i < 25; ++i)
        emulator.feed(rgbCommand("a=t,q=2,i=" + QByteArray::number(100 + i), side, side));
    EXPECT_LE(emulator.images().memoryUsage(), TerminalImageStore::maximumBytes + (1 << 20));
    EXPECT_EQ(emulator.images().image(100), nullptr);
    EXPECT_NE(emulator.images().image(124), nullptr);
}

// Images cost their data and a fixed amount each, so a flood of tiny images is bounded like a
// few large ones; room is made from the oldest images that no placement shows on the screen.
TEST(TerminalImages, StoredImagesAreCappedAndTheOnesOnScreenStay)
{
    TerminalEmulator emulator(20, 6, 50);
    emulator.setCellPixelSize(10, 20);
    const QByteArray tiny = "\x1b_Ga=t,q=2,f=24,s=1,v=1;AAAA\x1b\\";
    emulator.feed(tiny.repeated(300000));
    EXPECT_LE(emulator.images().imageCount(), TerminalImageStore::maximumBytes / TerminalImageStore::imageOverhead);
    EXPECT_LE(emulator.images().memoryUsage(), TerminalImageStore::maximumBytes + (1 << 20));

    // One image shown on the screen, one sent and never placed, then 25 of 3 MB.
    emulator.feed("\x1b[2J\x1b[H");
    emulator.feed(rgbCommand("a=T,q=2,i=1", 2, 2) + rgbCommand("a=t,q=2,i=2", 2, 2));
    for (int i = 0; i < 25; ++i)
        emulator.feed(rgbCommand("a=t,q=2,i=" + QByteArray::number(100 + i), 1000, 1000));
    EXPECT_LE(emulator.images().memoryUsage(), TerminalImageStore::maximumBytes + (1 << 20));
    EXPECT_NE(emulator.images().image(1), nullptr) << "the image on the screen stays";
    EXPECT_EQ(emulator.images().image(2), nullptr) << "the oldest of those not shown went first";
    EXPECT_EQ(emulator.images().image(100), nullptr);
    EXPECT_NE(emulator.images().image(124), nullptr);

    // Scrolled off the screen, it is one of the oldest images like any other.
    emulator.feed(QByteArray(10, '\n'));
    for (int i = 0; i < 25; ++i)
        emulator.feed(rgbCommand("a=t,q=2,i=" + QByteArray::number(200 + i), 1000, 1000));
    EXPECT_EQ(emulator.images().image(1), nullptr);
}

TEST(TerminalImages, SixelImagesAreDecodedAndPlaced)
{
    // Red 3x6, then on the next band a green run of 2 with only the top pixel set.
    const TerminalSixelDecoder::Image image = TerminalSixelDecoder::decode("\"1;1;3;12#1;2;100;0;0#1~~~-#2;2;0;100;0!2@");
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 7) << "as drawn: the raster attributes' 12 rows are a hint";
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
    EXPECT_EQ(TerminalSixelDecoder::measure("\"1;1;3;12#1;2;100;0;0#1~~~-#2;2;0;100;0!2@"), (TerminalSixelDecoder::Size{3, 7}));
    EXPECT_EQ(TerminalSixelDecoder::measure("!50~-!50~", {20, 8}), (TerminalSixelDecoder::Size{20, 8})) << "cut at the limit";

    // The emulator keeps the data and the size; the view decodes it.
    TerminalEmulator emulator(20, 6, 50);
    emulator.setCellPixelSize(10, 20);
    const QByteArray body = "#1;2;0;0;100!25~-!25~-!25~-!25~";
    emulator.feed("ab\x1bPq" + body + "\x1b\\c"); // 25x24: 3 cells by 2 rows
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    const TerminalImageStore::Placement placement = emulator.images().placements().front();
    EXPECT_EQ(placement.column, 2);
    EXPECT_EQ(placement.columns, 3);
    EXPECT_EQ(placement.rows, 2);
    const TerminalImageStore::Image* stored = emulator.images().image(placement.imageId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->format, TerminalImageStore::Format::Sixel);
    EXPECT_EQ(stored->data, body);
    EXPECT_EQ(stored->width, 25);
    EXPECT_EQ(stored->height, 24);
    EXPECT_EQ(emulator.screenLine(2).text(TerminalLine::Trailing::Trim), QStringLiteral("  c")) << "text goes on below the image";
}

// A sixel's raster attributes declare a size; only what it draws costs memory or time. The
// 39-byte stream below declares 99999 by 99999 pixels and draws 4 by 6.
TEST(TerminalImages, ASixelsDeclaredSizeCostsNothing)
{
    const QByteArray stream = "\x1bPq\"1;1;99999;99999#1;2;0;100;0#1~~~~\x1b\\";
    ASSERT_EQ(stream.size(), 39);
    TerminalEmulator emulator(80, 24, 50);
    for (int i = 0; i < 1000; ++i)
        emulator.feed(stream);
    EXPECT_LE(emulator.images().memoryUsage(), std::size_t(1) << 20) << "a thousand of them";
    ASSERT_FALSE(emulator.images().placements().empty());
    const TerminalImageStore::Image* image = emulator.images().image(emulator.images().placements().back().imageId);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 6);
    const TerminalSixelDecoder::Image decoded = TerminalSixelDecoder::decode(image->data, {image->width, image->height});
    EXPECT_EQ(decoded.rgba.size(), 4 * 6 * 4);
    EXPECT_EQ(decoded.work, 4u * 6u + 4u * 6u) << "the pixels allocated and the ones drawn";

    // Declared and never drawn: no image, and the cursor stays.
    TerminalEmulator empty(80, 24, 50);
    empty.feed("ab\x1bPq\"1;1;99999;99999\x1b\\");
    EXPECT_TRUE(empty.images().placements().empty());
    EXPECT_EQ(empty.cursorPosition(), (ScreenPoint{0, 2}));
}

// Whatever the data, decoding stays within its bound per byte, and the image within the limit.
TEST(TerminalImages, SixelDecodingWorkIsBoundedPerByte)
{
    struct Case {
        const char* what;
        QByteArray data;
    };
    const Case cases[] = {
        {"a huge repeat", "!999999999~"},
        {"endless bands", "!999999999~" + QByteArray(1000, '-') + "~"},
        {"bands and one pixel at the bottom", "~" + QByteArray(5000, '-') + "@"},
        {"drawing over itself", "#1" + QByteArray("!4096~$").repeated(20000)},
        {"a repeat with no count", "!~!!!!~"},
        {"registers past the end", "#999999;2;100;100;100~#-5~#3;1;999;999;999~"},
    };
    for (const TerminalSixelDecoder::Size limit : {TerminalSixelDecoder::Size{1000, 1000}, TerminalSixelDecoder::Size{4096, 4096}}) {
        for (const Case& c : cases) {
            const TerminalSixelDecoder::Image image = TerminalSixelDecoder::decode(c.data, limit);
            EXPECT_LE(image.work, TerminalSixelDecoder::workPerByte * static_cast<std::uint64_t>(c.data.size())) << c.what;
            EXPECT_LE(image.width, limit.width) << c.what;
            EXPECT_LE(image.height, limit.height) << c.what;
            EXPECT_EQ((TerminalSixelDecoder::Size{image.width, image.height}), TerminalSixelDecoder::measure(c.data, limit)) << c.what;
        }
    }
    const TerminalSixelDecoder::Image overdrawn = TerminalSixelDecoder::decode("#1" + QByteArray("!4096~$").repeated(20000), {4096, 4096});
    EXPECT_LE(overdrawn.work, 4096u * 6 * (TerminalSixelDecoder::maximumOverdraw + 2)) << "an image drawn over itself again and again stops";
    EXPECT_EQ(TerminalSixelDecoder::measure("!999999999~", {99999, 99999}).width, TerminalSixelDecoder::maximumSide);
}

// Text written or erased over a sixel image replaces its pixels in those cells (the view leaves
// them out); a kitty image keeps its place above the text. A 20x6 screen of 10x20-pixel cells;
// the image, 40x40 pixels, covers columns 0-3 of rows 0-1.
TEST(TerminalImages, TextOverASixelReplacesItsCells)
{
    const QByteArray sixel = "\x1b[H\x1bPq#1;2;0;0;100" + QByteArray("!40~-").repeated(6) + "!40N\x1b\\";
    struct Case {
        const char* name;
        QByteArray after;
        QStringList hidden; // "row,column" of the cells text replaced, row by row
        bool imageLeft = true;
    };
    const Case cases[] = {
        {"text on the line below hides nothing", "abc", {}},
        {"text over the first row", "\x1b[1;2Hab", {"0,1", "0,2"}},
        {"text past the image's right edge", "\x1b[2;4Hxyz", {"1,3"}},
        {"a wide character covers two cells", "\x1b[1;1H\xe4\xb8\xad", {"0,0", "0,1"}},
        {"EL erases to the end of the line", "\x1b[2;3H\x1b[K", {"1,2", "1,3"}},
        {"EL 1 erases to the cursor", "\x1b[1;2H\x1b[1K", {"0,0", "0,1"}},
        {"ECH", "\x1b[2;1H\x1b[2X", {"1,0", "1,1"}},
        {"ED 0 erases the rows below", "\x1b[1;4H\x1b[J", {"0,3", "1,0", "1,1", "1,2", "1,3"}},
        {"CUP alone hides nothing", "\x1b[1;1H\x1b[2;2H", {}},
        {"every cell written: the image goes", "\x1b[1;1Habcd\x1b[2;1Habcd", {}, false},
        {"DECALN fills the screen: the image goes", "\x1b#8", {}, false},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(20, 6, 50);
        emulator.setCellPixelSize(10, 20);
        emulator.feed(sixel);
        ASSERT_EQ(emulator.images().placements().size(), 1u) << c.name;
        const TerminalImageStore::Placement placement = emulator.images().placements().front();
        ASSERT_EQ(placement.columns, 4);
        ASSERT_EQ(placement.rows, 2);
        emulator.feed(c.after);
        EXPECT_EQ(emulator.images().image(placement.imageId) != nullptr, c.imageLeft) << c.name;
        EXPECT_EQ(emulator.images().placements().size(), c.imageLeft ? 1u : 0u) << c.name;
        QStringList hidden;
        if (const TerminalImageStore::HiddenCells* cells = emulator.images().hiddenCells(placement.imageId)) {
            for (int row = 0; row < cells->rows; ++row)
                for (int column = 0; column < cells->columns; ++column)
                    if (cells->hidden(row, column))
                        hidden << QStringLiteral("%1,%2").arg(row).arg(column);
        }
        EXPECT_EQ(hidden, c.hidden) << c.name;
    }

    // A kitty image over the same cells stays above the text written there.
    TerminalEmulator emulator(20, 6, 50);
    emulator.setCellPixelSize(10, 20);
    emulator.feed(rgbCommand("a=T,i=1,q=2", 40, 40) + "\x1b[1;1Habcd");
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    EXPECT_EQ(emulator.images().hiddenCells(1), nullptr);
}

namespace {

// A 2x2 RGB image with these keys (an id, a number...), sent quietly.
QByteArray smallImage(const QByteArray& keys)
{
    return "\x1b_Ga=t,q=2,f=24,s=2,v=2," + keys + ';' + QByteArray(12, '\x20').toBase64() + "\x1b\\";
}

// "image:placement" of every placement, in order.
QStringList placementNames(const TerminalImageStore& images)
{
    QStringList names;
    for (const TerminalImageStore::Placement& p : images.placements())
        names << QStringLiteral("%1:%2").arg(p.imageId).arg(p.placementId);
    return names;
}

} // namespace

TEST(TerminalImages, PlacementsKeepTheirGeometryAndAPlacementIdReplaces)
{
    TerminalEmulator emulator(20, 6, 50);
    RecordingListener listener;
    emulator.setListener(&listener);
    emulator.setCellPixelSize(10, 20);
    emulator.feed(rgbCommand("a=t,q=1,i=1", 40, 30));

    // A source rectangle, an offset within the first cell, a z-index, and C=1.
    emulator.feed("\x1b[2;3H\x1b_Ga=p,i=1,p=7,x=5,y=6,w=20,h=100,X=4,Y=30,z=-3,C=1\x1b\\");
    EXPECT_EQ(listener.replies, QByteArray("\x1b_Gi=1,p=7;OK\x1b\\"));
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    TerminalImageStore::Placement placement = emulator.images().placements().front();
    EXPECT_EQ(placement.placementId, 7u);
    EXPECT_EQ(placement.sourceRect, QRect(5, 6, 20, 24)) << "w, h end at the image's edge";
    EXPECT_EQ(placement.cellOffset, QPoint(4, 19)) << "an offset stays within the cell";
    EXPECT_EQ(placement.zIndex, -3);
    EXPECT_EQ(placement.columns, 3) << "4 + 20 pixels in cells of 10";
    EXPECT_EQ(placement.rows, 3) << "19 + 24 pixels in cells of 20";
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{1, 2})) << "C=1 leaves the cursor";

    // The same image and placement id again: the placement moves and takes the new shape.
    emulator.feed("\x1b[4;6H\x1b_Ga=p,i=1,p=7,c=4,q=1\x1b\\");
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    placement = emulator.images().placements().front();
    EXPECT_EQ(placement.line, emulator.lineIdAtScreenRow(3));
    EXPECT_EQ(placement.column, 5);
    EXPECT_EQ(placement.columns, 4);
    EXPECT_EQ(placement.rows, 2) << "only c given: the rows keep the image's shape (40x30 in 4 cells: 30 pixels high)";
    EXPECT_EQ(placement.sourceRect, QRect(0, 0, 40, 30));
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{4, 9})) << "past the image, on its last row";

    // Only r given; another placement id, and no placement id, add placements.
    emulator.feed("\x1b_Ga=p,i=1,p=8,r=3\x1b\\\x1b_Ga=p,i=1\x1b\\\x1b_Ga=p,i=1\x1b\\");
    EXPECT_EQ(placementNames(emulator.images()), QStringList({"1:7", "1:8", "1:0", "1:0"}));
    EXPECT_EQ(emulator.images().placements().at(1).columns, 8) << "3 rows of 20 pixels: 80 pixels wide";

    // Sending the image again drops its placements.
    emulator.feed(rgbCommand("a=t,q=1,i=1", 2, 2));
    EXPECT_TRUE(emulator.images().placements().empty());
}

TEST(TerminalImages, ImageNumbersQueriesAndQuietAnswers)
{
    TerminalEmulator emulator(20, 6, 50);
    RecordingListener listener;
    emulator.setListener(&listener);
    const auto send = [&](const QByteArray& command) {
        listener.replies.clear();
        emulator.feed(command);
        return listener.replies;
    };
    const QByteArray pixel = QByteArray(3, '\x10').toBase64();

    // A number without an id: the terminal picks the id and answers with both.
    const QByteArray first = send("\x1b_Ga=t,I=13,f=24,s=1,v=1;" + pixel + "\x1b\\");
    ASSERT_TRUE(first.startsWith("\x1b_Gi=")) << first.toStdString();
    ASSERT_TRUE(first.endsWith(",I=13;OK\x1b\\")) << first.toStdString();
    const std::uint32_t firstId = first.mid(5, first.indexOf(',') - 5).toUInt();
    ASSERT_NE(emulator.images().image(firstId), nullptr);
    const QByteArray second = send("\x1b_Ga=t,I=13,f=24,s=1,v=1;" + pixel + "\x1b\\");
    const std::uint32_t secondId = second.mid(5, second.indexOf(',') - 5).toUInt();
    EXPECT_NE(secondId, firstId);
    EXPECT_EQ(send("\x1b_Ga=p,I=13,p=2\x1b\\"), "\x1b_Gi=" + QByteArray::number(secondId) + ",I=13,p=2;OK\x1b\\") << "the newest image with the number";
    EXPECT_EQ(emulator.images().placements().back().imageId, secondId);
    EXPECT_EQ(send("\x1b_Ga=p,I=14\x1b\\"), QByteArray("\x1b_GI=14;ENOENT:no such image\x1b\\"));

    // A query answers without storing; quiet modes.
    EXPECT_EQ(send("\x1b_Ga=q,i=31,f=24,s=1,v=1;" + pixel + "\x1b\\"), QByteArray("\x1b_Gi=31;OK\x1b\\"));
    EXPECT_EQ(send("\x1b_Ga=q,i=31,f=24,s=2,v=1;" + pixel + "\x1b\\"), QByteArray("\x1b_Gi=31;EINVAL:size does not match the data\x1b\\"));
    EXPECT_EQ(emulator.images().image(31), nullptr);
    EXPECT_EQ(send("\x1b_Ga=q,i=31,q=1,f=24,s=1,v=1;" + pixel + "\x1b\\"), QByteArray());
    EXPECT_EQ(send("\x1b_Ga=q,i=31,q=1,f=24,s=2,v=1;" + pixel + "\x1b\\"), QByteArray("\x1b_Gi=31;EINVAL:size does not match the data\x1b\\"));
    EXPECT_EQ(send("\x1b_Ga=q,i=31,q=2,f=24,s=2,v=1;" + pixel + "\x1b\\"), QByteArray());
    EXPECT_EQ(send("\x1b_Ga=q,f=24,s=2,v=1;" + pixel + "\x1b\\"), QByteArray()) << "no id, no answer";
}

// The delete specifiers on one screen of placements (20x6 cells of 10x20 pixels):
//   2:2  image 2, scrolled into the history       1:1  image 1 at row 0, columns 0-1
//   3:1  image 3 (number 7) at row 1, column 15   1:2  image 1 at rows 2-3, column 5, z -1
//   2:1  image 2 at row 4, columns 10-12, z 5     image 4 sent, never placed
// The cursor is at row 2, column 5.
TEST(TerminalImages, DeleteSpecifiers)
{
    struct Case {
        QByteArray keys;
        QStringList placements; // left
        QList<std::uint32_t> images; // left
    };
    const QStringList all = {"2:2", "1:1", "3:1", "1:2", "2:1"};
    const Case cases[] = {
        {"d=a", {"2:2"}, {1, 2, 3, 4}},
        {"d=A", {"2:2"}, {2}},
        {"d=i,i=1", {"2:2", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=I,i=1", {"2:2", "3:1", "2:1"}, {2, 3, 4}},
        {"d=i,i=1,p=2", {"2:2", "1:1", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=I,i=1,p=2", {"2:2", "1:1", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=I,i=4", all, {1, 2, 3}},
        {"d=n,I=7", {"2:2", "1:1", "1:2", "2:1"}, {1, 2, 3, 4}},
        {"d=N,I=7", {"2:2", "1:1", "1:2", "2:1"}, {1, 2, 4}},
        {"d=C", {"2:2", "1:1", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=P,x=11,y=5", {"2:2", "1:1", "3:1", "1:2"}, {1, 2, 3, 4}},
        {"d=p,x=14,y=5", all, {1, 2, 3, 4}},
        {"d=q,x=13,y=5,z=5", {"2:2", "1:1", "3:1", "1:2"}, {1, 2, 3, 4}},
        {"d=q,x=13,y=5,z=0", all, {1, 2, 3, 4}},
        {"d=X,x=16", {"2:2", "1:1", "1:2", "2:1"}, {1, 2, 4}},
        {"d=x,x=0", all, {1, 2, 3, 4}},
        {"d=x,x=1", {"2:2", "3:1", "1:2", "2:1"}, {1, 2, 3, 4}},
        {"d=y,y=4", {"2:2", "1:1", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=y,y=0", all, {1, 2, 3, 4}},
        {"d=z,z=-1", {"2:2", "1:1", "3:1", "2:1"}, {1, 2, 3, 4}},
        {"d=Z,z=0", {"1:2", "2:1"}, {1, 2, 4}},
        {"d=r,x=1,y=2", {"3:1"}, {1, 2, 3, 4}},
        {"d=R,x=1,y=2", {"3:1"}, {3, 4}},
        {"d=f", all, {1, 2, 3, 4}},
        {"d=?", all, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(20, 6, 50);
        RecordingListener listener;
        emulator.setListener(&listener);
        emulator.setCellPixelSize(10, 20);
        emulator.feed(smallImage("i=1") + smallImage("i=2") + smallImage("I=7") + smallImage("i=4"));
        emulator.feed("\x1b[H\x1b_Ga=p,i=2,p=2,C=1\x1b\\\x1b[6;1H\n");
        emulator.feed("\x1b[1;1H\x1b_Ga=p,i=1,p=1,c=2,C=1\x1b\\");
        emulator.feed("\x1b[2;16H\x1b_Ga=p,I=7,p=1,q=2,C=1\x1b\\");
        emulator.feed("\x1b[3;6H\x1b_Ga=p,i=1,p=2,r=2,c=1,z=-1,C=1\x1b\\");
        emulator.feed("\x1b[5;11H\x1b_Ga=p,i=2,p=1,c=3,z=5,C=1\x1b\\");
        emulator.feed("\x1b[3;6H");
        // The number-7 image got an id of the terminal's choosing; name it 3 in the table.
        QStringList before = placementNames(emulator.images());
        const std::uint32_t numbered = emulator.images().placements().at(2).imageId;
        before.replaceInStrings(QString::number(numbered) + ':', QStringLiteral("3:"));
        ASSERT_EQ(before, all);

        listener.replies.clear();
        emulator.feed("\x1b_Ga=d," + c.keys + "\x1b\\");
        QStringList left = placementNames(emulator.images());
        left.replaceInStrings(QString::number(numbered) + ':', QStringLiteral("3:"));
        EXPECT_EQ(left, c.placements) << c.keys.toStdString();
        QList<std::uint32_t> images;
        for (const std::uint32_t id : {1u, 2u, numbered, 4u})
            if (emulator.images().image(id))
                images << (id == numbered ? 3u : id);
        EXPECT_EQ(images, c.images) << c.keys.toStdString();
        EXPECT_TRUE(listener.replies.isEmpty()) << "deletes are not answered";
    }

    // A placement scrolled half into the history is still on the screen.
    TerminalEmulator emulator(20, 6, 50);
    emulator.feed(smallImage("i=1") + "\x1b[H\x1b_Ga=p,i=1,r=3,c=1\x1b\\\x1b[6;1H\n\n");
    ASSERT_EQ(emulator.images().placements().size(), 1u);
    emulator.feed("\x1b_Ga=d,d=y,y=1\x1b\\");
    EXPECT_TRUE(emulator.images().placements().empty()) << "its last row is the screen's first";
}
