// Images read from files, temporary files and shared memory, and inflated from zlib data: good
// ones are stored, and every bad name (a symbolic link, a FIFO, /proc, a file too large, a file
// that is missing, a file that is not a picture...) gets the same answer, so a program learns
// nothing of the user's files; temporary files and shared memory go only once taken as images.
#include "Platform/Terminal/TerminalImageTransmission.h"

#include "TerminalTestSupport.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one reply for a failed read from a file, a temporary file or shared memory. The comparisons
// are on the whole reply, so even a change of wording between two kinds of failure makes a test
// fail.
const QByteArray generic = "EBADF:could not read the image data";

// Builds the exact bytes the emulator must send back: answer(1, "OK") is ESC, then _Gi=1;OK, then
// ESC and a backslash.
QByteArray answer(int id, const QByteArray& message)
{
    return "\x1b_Gi=" + QByteArray::number(id) + ';' + message + "\x1b\\";
}

// Wraps one complete command, with no m key. The payload is base64 in each case, whether it is a
// path, the name of a shared memory object or the image data itself.
QByteArray graphics(const QByteArray& keys, const QByteArray& payload)
{
    return "\x1b_G" + keys + ';' + payload.toBase64() + "\x1b\\";
}

// The QFile closes when it goes out of scope, which flushes the bytes, so the emulator finds the
// complete file when a command names it afterwards.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// zlib data of bytes, made in pieces so that a large input needs no large buffer.
QByteArray deflated(const QByteArray& piece, int repeat = 1)
{
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out;
    char buffer[65536];
    for (int i = 0; i < repeat; ++i) {
        // zlib declares next_in without const by default, hence the cast; deflate() only reads
        // from it. Each round feeds the same piece again.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = static_cast<uInt>(piece.size());
        // Only the last piece may carry Z_FINISH, as that ends the stream. With repeat 1 the first
        // piece is also the last.
        const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer means zlib may hold more output, so the same input
        // step goes on until some room is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// 2x2 RGB pixels: red, green, blue, white.
const QByteArray pixels("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12);

// A 3x2 PNG image.
QByteArray pngImage()
{
    QImage image(3, 2, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; filling it keeps the PNG the same from call to call.
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Each test gets its own folder, emulator and listener, so image ids and files of one test can't
// affect another.
class TerminalImageMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test writes into a
        // folder that was never made.
        ASSERT_TRUE(folder.isValid());
        emulator.setListener(&listener);
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    // Clears the earlier replies first, so the result is just what this command caused. It relies
    // on the emulator answering before feed() returns. An empty result means that no reply came.
    QByteArray send(const QByteArray& command)
    {
        listener.replies.clear();
        emulator.feed(command);
        return listener.replies;
    }

    // Removed with its contents when the fixture goes. It must lie in a temporary folder, since
    // the t=t tests expect files in it to be accepted.
    QTemporaryDir folder; // in $TMPDIR or /tmp
    TerminalEmulator emulator {20, 6, 50};
    RecordingListener listener;
};

} // namespace

TEST_F(TerminalImageMedia, FilesAreReadAsPngAndTemporaryFilesDeleted)
{
    const QByteArray png = pngImage();
    ASSERT_TRUE(writeFile(path("picture.png"), png));
    EXPECT_EQ(send(graphics("a=t,i=1,t=f,f=100", path("picture.png").toUtf8())), answer(1, "OK"));
    ASSERT_NE(emulator.images().image(1), nullptr);
    // A PNG is kept in its encoded form, so the stored data equals the file byte for byte, while
    // the width of 3 is read out of it.
    EXPECT_EQ(emulator.images().image(1)->data, png);
    EXPECT_EQ(emulator.images().image(1)->width, 3);
    EXPECT_TRUE(QFile::exists(path("picture.png"))) << "a file sent with t=f stays";

    // S and O take a slice of the file: a PNG inside a larger one.
    ASSERT_TRUE(writeFile(path("several.bin"), "head:" + png + "tail"));
    // O=5 skips the five bytes of "head:", and S, the length of the PNG, stops just before "tail".
    EXPECT_EQ(send(graphics("a=t,i=2,t=f,f=100,O=5,S=" + QByteArray::number(png.size()), path("several.bin").toUtf8())), answer(2, "OK"));
    ASSERT_NE(emulator.images().image(2), nullptr);
    EXPECT_EQ(emulator.images().image(2)->data, png);

    // A temporary file may hold raw pixels; it is deleted once taken as an image.
    const QString temporary = path("x-tty-graphics-protocol-1.rgb");
    ASSERT_TRUE(writeFile(temporary, pixels));
    // Raw pixels need their size declared: 2 x 2 pixels of 3 bytes in f=24 make the 12 bytes of
    // the file.
    EXPECT_EQ(send(graphics("a=T,i=3,t=t,f=24,s=2,v=2", temporary.toUtf8())), answer(3, "OK"));
    EXPECT_NE(emulator.images().image(3), nullptr);
    EXPECT_FALSE(QFile::exists(temporary)) << "a temporary file is deleted once read";

    // A query reads the temporary file as an image too, and so deletes it.
    ASSERT_TRUE(writeFile(temporary, pixels));
    EXPECT_EQ(send(graphics("a=q,i=4,t=t,f=24,s=2,v=2", temporary.toUtf8())), answer(4, "OK"));
    EXPECT_FALSE(QFile::exists(temporary));

    // Compressed data in a file and in a temporary file.
    ASSERT_TRUE(writeFile(path("packed.z"), deflated(png)));
    EXPECT_EQ(send(graphics("a=t,i=5,t=f,o=z,f=100", path("packed.z").toUtf8())), answer(5, "OK"));
    ASSERT_NE(emulator.images().image(5), nullptr);
    // What is stored is the inflated PNG, not the packed bytes of the file.
    EXPECT_EQ(emulator.images().image(5)->data, png);
    ASSERT_TRUE(writeFile(path("z-tty-graphics-protocol"), deflated(pixels)));
    EXPECT_EQ(send(graphics("a=t,i=6,t=t,o=z,f=24,s=2,v=2", path("z-tty-graphics-protocol").toUtf8())), answer(6, "OK"));
    EXPECT_EQ(emulator.images().image(6)->data, pixels);
    EXPECT_FALSE(QFile::exists(path("z-tty-graphics-protocol")));
}

TEST_F(TerminalImageMedia, SharedMemoryIsUnlinkedOnlyOnceTakenAsAnImage)
{
    // The process id keeps test runs at the same time from sharing an object, and the name carries
    // the same marker as the temporary files.
    const QByteArray name = "/quillora-test-" + QByteArray::number(getpid()) + "-tty-graphics-protocol";
    // O_EXCL makes this fail if an object of that name is still there, so it must be unlinked
    // before the next create().
    const auto create = [&](const QByteArray& bytes) {
        const int fd = shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
        const bool written = fd >= 0 && write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
        if (fd >= 0)
            close(fd);
        return written;
    };
    // Opens without O_CREAT, so that asking doesn't create the object.
    const auto exists = [&] {
        const int fd = shm_open(name.constData(), O_RDONLY, 0);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    };

    // Not an image of the size asked for: refused, and left alone.
    ASSERT_TRUE(create(pixels + "x"));
    // The object holds 13 bytes, and 2 x 2 RGB pixels take 12.
    EXPECT_EQ(send(graphics("a=t,i=4,t=s,f=24,s=2,v=2", name)), answer(4, generic));
    EXPECT_TRUE(exists()) << "an object that was not taken as an image stays";
    shm_unlink(name.constData());

    ASSERT_TRUE(create(pixels));
    EXPECT_EQ(send(graphics("a=t,i=5,t=s,f=24,s=2,v=2", name)), answer(5, "OK"));
    ASSERT_NE(emulator.images().image(5), nullptr);
    EXPECT_EQ(emulator.images().image(5)->data, pixels);
    EXPECT_FALSE(exists()) << "the object is unlinked once read as an image";
    // Cleans up should the emulator have left the object behind; if it is gone already, the call
    // merely fails.
    shm_unlink(name.constData());
    EXPECT_EQ(send(graphics("a=t,i=6,t=s,f=24,s=2,v=2", name)), answer(6, generic)) << "gone now";
}

// A program may name any path; whatever is there, it learns only whether the path holds a
// picture. A file that is not one answers as a missing file does, at every offset and length,
// so neither its existence nor its size shows.
TEST_F(TerminalImageMedia, AFileThatIsNotAPictureAnswersAsAMissingOneDoes)
{
    const QByteArray secret(411, 's'); // 137 RGB pixels, were it taken as pixels
    ASSERT_TRUE(writeFile(path("id_private"), secret));
    // The test's own user may read the file, so the refusals below come from its content and not
    // from its permissions.
    QFile(path("id_private")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray png = pngImage();
    ASSERT_TRUE(writeFile(path("picture.png"), png));

    struct Probe {
        const char* what;
        QByteArray keys;
    };
    // The slices run around the end of the 411 bytes: 408 + 3 ends exactly there, 409 + 3 is one
    // byte past. Both must answer alike, or the length could be found by trying offsets.
    const Probe probes[] = {
        {"as RGB pixels of its size", "f=24,s=137,v=1"},
        {"as RGBA pixels", "f=32,s=1,v=1,S=4"},
        {"a slice within it", "f=24,s=1,v=1,O=100,S=3"},
        {"a slice at its end", "f=24,s=1,v=1,O=408,S=3"},
        {"a slice past its end", "f=24,s=1,v=1,O=409,S=3"},
        {"as a PNG", "f=100"},
        {"as a PNG from an offset", "f=100,O=8"},
        {"compressed", "f=100,o=z"},
    };
    int id = 10;
    for (const Probe& probe : probes) {
        // The same keys go to the file and to a name that doesn't exist, and both must give the
        // same reply. Each request has its own id, so that a reply can't pass for another's.
        for (const QString& name : {path("id_private"), path("missing")}) {
            ++id;
            EXPECT_EQ(send(graphics("a=q,i=" + QByteArray::number(id) + ",t=f," + probe.keys, name.toUtf8())), answer(id, generic))
                << probe.what << " of " << name.toStdString();
        }
    }
    // A picture answers; only the exact bytes of the picture do, so its length does not show
    // either.
    EXPECT_EQ(send(graphics("a=q,i=1,t=f,f=100", path("picture.png").toUtf8())), answer(1, "OK"));
    // One byte less than the whole picture is already refused, as is the 30-byte slice below.
    EXPECT_EQ(send(graphics("a=q,i=2,t=f,f=100,S=" + QByteArray::number(png.size() - 1), path("picture.png").toUtf8())), answer(2, generic));
    EXPECT_EQ(send(graphics("a=q,i=3,t=f,f=100,S=30", path("picture.png").toUtf8())), answer(3, generic));
    // Queries only check the image; they must put nothing on the screen.
    EXPECT_TRUE(emulator.images().placements().empty());
}

TEST_F(TerminalImageMedia, EveryBadNameGetsTheSameAnswer)
{
    const QByteArray png = pngImage();
    ASSERT_TRUE(writeFile(path("good.png"), png));
    // The link leads to a good picture, so only its being a link can be the reason for the
    // refusal.
    ASSERT_TRUE(QFile::link(path("good.png"), path("link.png")));
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("fifo"), path("x-tty-graphics-protocol-fifo")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    ASSERT_TRUE(writeFile(path("four-tty-graphics-protocol.rgb"), pixels + "x"));
    ASSERT_TRUE(writeFile(path("junk.png"), QByteArray(64, 'j')));
    // The last four bytes of a PNG are the checksum of its closing chunk, so this file lacks just
    // that.
    ASSERT_TRUE(writeFile(path("cut.png"), png.left(png.size() - 4)));
    ASSERT_TRUE(writeFile(path("trailing.png"), png + "more"));
    QByteArray damaged = png;
    // The signature (8 bytes), the header chunk's length and type (8) and its data (13) end before
    // byte 29; bytes 29 to 32 are its checksum. Flipping a bit of byte 30 leaves the picture data
    // as it was, but the checksum no longer matches.
    damaged[30] = static_cast<char>(damaged[30] ^ 1);
    ASSERT_TRUE(writeFile(path("damaged.png"), damaged));
    ASSERT_TRUE(writeFile(path("x-tty-graphics-protocol-junk"), QByteArray(5, 'j')));
    ASSERT_TRUE(writeFile(path("x-tty-graphics-protocol-wrong-size"), pixels + "x"));
    ASSERT_TRUE(writeFile(path("plain-name"), pixels));
    ASSERT_TRUE(writeFile(path("bomb-tty-graphics-protocol"), deflated(QByteArray(1 << 20, '\0'), 16)));
    // The name has the marker and the content has the right size, so that only the place can cause
    // the refusal.
    const QByteArray shared = "/dev/shm/quillora-test-" + QByteArray::number(getpid()) + "-tty-graphics-protocol";
    ASSERT_TRUE(writeFile(QString::fromUtf8(shared), pixels));
    {
        QFile large(path("large.png"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // One byte over the limit. Growing the file by resize() writes no data, so the test stays
        // fast and takes little disk space.
        ASSERT_TRUE(large.resize(static_cast<qint64>(TerminalImageStore::maximumBytes) + 1)); // sparse
    }

    struct Case {
        const char* what;
        QByteArray keys;
        QByteArray name;
    };
    // Each case spoils one thing where it can and keeps the rest valid, so that it reaches the
    // check it is named for. To add a case that needs a file, create the file above.
    const Case cases[] = {
        {"a missing file", "t=f,f=100", path("missing.png").toUtf8()},
        {"a relative path", "t=f,f=100", "good.png"},
        {"a symbolic link", "t=f,f=100", path("link.png").toUtf8()},
        {"a FIFO", "t=f,f=100", path("fifo").toUtf8()},
        {"a FIFO behind a temporary name", "t=t,f=24,s=2,v=2", path("x-tty-graphics-protocol-fifo").toUtf8()},
        {"a folder", "t=f,f=100", path("folder").toUtf8()},
        {"the terminal's environment", "t=f,f=100", "/proc/self/environ"},
        {"a /proc path through a symlink", "t=f,f=100", "/proc/self/fd/0"},
        {"a /sys path", "t=f,f=100", "/sys/kernel/uevent_seqnum"},
        {"a device", "t=f,f=100", "/dev/zero"},
        {"a marked temporary file under /dev", "t=t,f=24,s=2,v=2", shared},
        {"a file too large", "t=f,f=100", path("large.png").toUtf8()},
        {"raw pixels from a plain file", "t=f,f=24,s=2,v=2", path("good.png").toUtf8()},
        {"a temporary file larger than its pixels", "t=t,f=24,s=2,v=2", path("four-tty-graphics-protocol.rgb").toUtf8()},
        {"a slice past the end", "t=f,f=100,O=1", path("good.png").toUtf8()},
        {"a slice longer than the file", "t=f,f=100,S=" + QByteArray::number(png.size() + 1), path("good.png").toUtf8()},
        {"a file that is not a PNG", "t=f,f=100", path("junk.png").toUtf8()},
        {"a PNG cut short", "t=f,f=100", path("cut.png").toUtf8()},
        {"a PNG with bytes after its end", "t=f,f=100", path("trailing.png").toUtf8()},
        {"a PNG with a damaged chunk", "t=f,f=100", path("damaged.png").toUtf8()},
        {"a file that does not inflate", "t=t,o=z,f=24,s=1,v=1", path("x-tty-graphics-protocol-junk").toUtf8()},
        {"a file that inflates too far", "t=t,o=z,f=100", path("bomb-tty-graphics-protocol").toUtf8()},
        {"a marked file of the wrong size", "t=t,f=24,s=2,v=2", path("x-tty-graphics-protocol-wrong-size").toUtf8()},
        {"a temporary file without the marker", "t=t,f=24,s=2,v=2", path("plain-name").toUtf8()},
        {"a shared memory object that does not exist", "t=s,f=24,s=2,v=2", "/quillora-test-no-such-object"},
        {"a shared memory name with a slash", "t=s,f=24,s=2,v=2", "/a/b"},
        {"a shared memory name of dots", "t=s,f=24,s=2,v=2", ".."},
    };
    int id = 100;
    for (const Case& c : cases) {
        ++id;
        // a=T asks to store and show the image, so a refusal must leave neither an image under
        // this id nor a placement.
        EXPECT_EQ(send(graphics("a=T,i=" + QByteArray::number(id) + ',' + c.keys, c.name)), answer(id, generic)) << c.what;
        EXPECT_EQ(emulator.images().image(static_cast<std::uint32_t>(id)), nullptr) << c.what;
    }
    EXPECT_TRUE(emulator.images().placements().empty());
    for (const char* kept : {"plain-name", "good.png", "fifo", "x-tty-graphics-protocol-junk", "x-tty-graphics-protocol-wrong-size",
                             "four-tty-graphics-protocol.rgb", "bomb-tty-graphics-protocol"})
        EXPECT_TRUE(QFile::exists(path(kept))) << kept << ": only a temporary file taken as an image is deleted";
    // remove() succeeds only if the file is still there, so this both checks that it was kept and
    // cleans up outside the test's folder.
    EXPECT_TRUE(QFile::remove(QString::fromUtf8(shared))) << "nothing under /dev is read or deleted";
    // The 16 MB that the packed file would inflate to must not stay counted in the store.
    EXPECT_LE(emulator.images().memoryUsage(), std::size_t(1) << 20);

    // A marked file outside the temporary folders is neither read nor deleted.
    const QString outside = TestPaths::binaryDir() + QStringLiteral("/x-tty-graphics-protocol-outside.rgb");
    // Canonical paths are compared because a temporary folder may itself be reached through a
    // symbolic link.
    const QString outsideReal = QFileInfo(TestPaths::binaryDir()).canonicalFilePath();
    const QString tmp = QFileInfo(QStringLiteral("/tmp")).canonicalFilePath();
    const QString tmpdir = QFileInfo(QDir::tempPath()).canonicalFilePath();
    // The added slash keeps a folder such as /tmpfiles from counting as inside /tmp. If the build
    // folder does lie in a temporary folder, the file would not be outside, and the check is
    // skipped.
    if (!outsideReal.startsWith(tmp + '/') && !outsideReal.startsWith(tmpdir + '/')) {
        ASSERT_TRUE(writeFile(outside, pixels));
        EXPECT_EQ(send(graphics("a=t,i=99,t=t,f=24,s=2,v=2", outside.toUtf8())), answer(99, generic));
        EXPECT_TRUE(QFile::exists(outside));
        QFile::remove(outside);
    }
}

TEST_F(TerminalImageMedia, CompressedDataInflatesWithinTheDeclaredSize)
{
    // Direct, in chunks.
    const QByteArray packed = deflated(pixels).toBase64();
    // The first chunk carries the keys and m=1, for more to come; the next needs only m. Eight
    // base64 characters decode to six whole bytes, so the zlib stream is cut in its middle but the
    // base64 is not cut within a group.
    send("\x1b_Ga=t,i=1,o=z,f=24,s=2,v=2,m=1;" + packed.left(8) + "\x1b\\");
    EXPECT_EQ(send("\x1b_Gm=0;" + packed.mid(8) + "\x1b\\"), answer(1, "OK"));
    ASSERT_NE(emulator.images().image(1), nullptr);
    EXPECT_EQ(emulator.images().image(1)->data, pixels);

    // Bombs: a megabyte of zeros declared as one pixel; 100 MB of zeros (0.1 MB packed) as a PNG.
    EXPECT_EQ(send(graphics("a=t,i=2,o=z,f=24,s=1,v=1", deflated(QByteArray(1 << 20, '\0')))), answer(2, "EINVAL:bad compressed data"));
    const QByteArray bomb = deflated(QByteArray(1 << 20, '\0'), 100).toBase64();
    QByteArray chunks;
    for (qsizetype at = 0; at < bomb.size(); at += 4096)
        chunks += QByteArray(at == 0 ? "\x1b_Ga=t,i=3,o=z,f=100," : "\x1b_G") + (at + 4096 < bomb.size() ? "m=1;" : "m=0;") + bomb.mid(at, 4096) + "\x1b\\";
    // The chunks are fed in one go and the replies compared as a whole, so the transfer must give
    // exactly one answer, however many chunks it had.
    EXPECT_EQ(send(chunks), answer(3, "EINVAL:bad compressed data"));
    EXPECT_EQ(emulator.images().image(3), nullptr);
    EXPECT_LE(emulator.images().memoryUsage(), std::size_t(1) << 20);
}

TEST_F(TerminalImageMedia, NothingPastTheLimitIsRead)
{
    ASSERT_TRUE(writeFile(path("thirteen"), pixels + "x"));
    TerminalImageTransmission::Request request;
    request.name = path("thirteen").toUtf8();
    request.limit = 12;
    // Captures the request by reference, so each call sees the fields as changed since the last
    // one. It keeps only the data, so that a result compares with the bytes expected or with
    // nullopt.
    const auto data = [&request]() -> std::optional<QByteArray> {
        const std::optional<TerminalImageTransmission::Read> read = TerminalImageTransmission::read(request);
        return read ? std::optional<QByteArray>(read->data) : std::nullopt;
    };
    EXPECT_EQ(data(), std::nullopt);
    // The limit applies to the bytes asked for, not to the file: 12 of the 13 bytes fit a limit of
    // 12, while the whole file did not.
    request.size = 12;
    EXPECT_EQ(data(), pixels);
    // A size of 0 asks for everything from the offset to the end, here 13 bytes, which just fit
    // the limit.
    request.size = 0;
    request.limit = 13;
    EXPECT_EQ(data(), pixels + "x");
    request.offset = 13;
    EXPECT_EQ(data(), std::nullopt) << "nothing left to read";
}

TEST(TerminalImageTransmission, InflateStopsAtTheLimit)
{
    const QByteArray data(1000, 'q');
    const QByteArray packed = deflated(data);
    EXPECT_EQ(TerminalImageTransmission::inflate(packed, 1000), data);
    // The limit is inclusive: 1000 bytes pass a limit of 1000, but at 999 the result is nothing
    // rather than the first 999 bytes.
    EXPECT_EQ(TerminalImageTransmission::inflate(packed, 999), std::nullopt);
    // A zlib stream ends in a four-byte checksum, so cutting five bytes takes that and the last
    // byte of the compressed data.
    EXPECT_EQ(TerminalImageTransmission::inflate(packed.left(packed.size() - 5), 1000), std::nullopt) << "cut short";
    EXPECT_EQ(TerminalImageTransmission::inflate("not zlib at all", 1000), std::nullopt);
    // Empty input is a failure, not an empty result, as it holds no zlib stream.
    EXPECT_EQ(TerminalImageTransmission::inflate(QByteArray(), 1000), std::nullopt);
    EXPECT_EQ(TerminalImageTransmission::inflate(deflated(QByteArray(1 << 20, '\0'), 64), 1 << 20), std::nullopt) << "64 MB from 64 kB";
}
