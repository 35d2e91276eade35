// Images read from files, temporary files and shared memory, and inflated from zlib data: good
// ones are stored, and every bad name (a symbolic link, a FIFO, /proc, a file too large, a file
// that is missing...) gets the same answer, so a program learns nothing of the user's files.
#include "Platform/Terminal/TerminalImageTransmission.h"

#include "TerminalTestSupport.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray generic = "EBADF:could not read the image data";

QByteArray answer(int id, const QByteArray& message)
{
    return "\x1b_Gi=" + QByteArray::number(id) + ';' + message + "\x1b\\";
}

QByteArray graphics(const QByteArray& keys, const QByteArray& payload)
{
    return "\x1b_G" + keys + ';' + payload.toBase64() + "\x1b\\";
}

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
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = static_cast<uInt>(piece.size());
        const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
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

class TerminalImageMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        emulator.setListener(&listener);
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QByteArray send(const QByteArray& command)
    {
        listener.replies.clear();
        emulator.feed(command);
        return listener.replies;
    }

    QTemporaryDir folder; // in $TMPDIR or /tmp
    TerminalEmulator emulator {20, 6, 50};
    RecordingListener listener;
};

} // namespace

TEST_F(TerminalImageMedia, FilesAreReadAndTemporaryFilesDeleted)
{
    ASSERT_TRUE(writeFile(path("plain.rgb"), pixels));
    EXPECT_EQ(send(graphics("a=t,i=1,t=f,f=24,s=2,v=2", path("plain.rgb").toUtf8())), answer(1, "OK"));
    ASSERT_NE(emulator.images().image(1), nullptr);
    EXPECT_EQ(emulator.images().image(1)->data, pixels);
    EXPECT_TRUE(QFile::exists(path("plain.rgb"))) << "a file sent with t=f stays";

    // S and O take a slice of the file.
    ASSERT_TRUE(writeFile(path("slice.bin"), "head:" + pixels + "tail"));
    EXPECT_EQ(send(graphics("a=t,i=2,t=f,f=24,s=2,v=2,O=5,S=12", path("slice.bin").toUtf8())), answer(2, "OK"));
    ASSERT_NE(emulator.images().image(2), nullptr);
    EXPECT_EQ(emulator.images().image(2)->data, pixels);

    const QString temporary = path("x-tty-graphics-protocol-1.rgb");
    ASSERT_TRUE(writeFile(temporary, pixels));
    EXPECT_EQ(send(graphics("a=T,i=3,t=t,f=24,s=2,v=2", temporary.toUtf8())), answer(3, "OK"));
    EXPECT_NE(emulator.images().image(3), nullptr);
    EXPECT_FALSE(QFile::exists(temporary)) << "a temporary file is deleted once read";

    // /dev/shm is a temporary folder too.
    const QString shared = QStringLiteral("/dev/shm/quillora-test-%1-tty-graphics-protocol").arg(getpid());
    ASSERT_TRUE(writeFile(shared, pixels));
    EXPECT_EQ(send(graphics("a=t,i=5,t=t,f=24,s=2,v=2", shared.toUtf8())), answer(5, "OK"));
    EXPECT_FALSE(QFile::exists(shared));

    // Compressed data in a file.
    ASSERT_TRUE(writeFile(path("packed.z"), deflated(pixels)));
    EXPECT_EQ(send(graphics("a=t,i=4,t=f,o=z,f=24,s=2,v=2", path("packed.z").toUtf8())), answer(4, "OK"));
    ASSERT_NE(emulator.images().image(4), nullptr);
    EXPECT_EQ(emulator.images().image(4)->data, pixels);
}

TEST_F(TerminalImageMedia, SharedMemoryIsReadAndUnlinked)
{
    const QByteArray name = "/quillora-test-" + QByteArray::number(getpid()) + "-tty-graphics-protocol";
    const int fd = shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, pixels.constData(), static_cast<size_t>(pixels.size())), pixels.size());
    close(fd);
    EXPECT_EQ(send(graphics("a=t,i=5,t=s,f=24,s=2,v=2", name)), answer(5, "OK"));
    ASSERT_NE(emulator.images().image(5), nullptr);
    EXPECT_EQ(emulator.images().image(5)->data, pixels);
    const int again = shm_open(name.constData(), O_RDONLY, 0);
    EXPECT_LT(again, 0) << "the object is unlinked once read";
    if (again >= 0) {
        close(again);
        shm_unlink(name.constData());
    }
    EXPECT_EQ(send(graphics("a=t,i=6,t=s,f=24,s=2,v=2", name)), answer(6, generic)) << "gone now";
}

TEST_F(TerminalImageMedia, EveryBadNameGetsTheSameAnswer)
{
    ASSERT_TRUE(writeFile(path("good.rgb"), pixels));
    ASSERT_TRUE(QFile::link(path("good.rgb"), path("link.rgb")));
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("fifo"), path("x-tty-graphics-protocol-fifo")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    ASSERT_TRUE(writeFile(path("four.rgb"), pixels + "x"));
    ASSERT_TRUE(writeFile(path("junk.png"), QByteArray(64, 'j')));
    ASSERT_TRUE(writeFile(path("x-tty-graphics-protocol-junk"), QByteArray(5, 'j')));
    ASSERT_TRUE(writeFile(path("plain-name"), pixels));
    ASSERT_TRUE(writeFile(path("bomb-tty-graphics-protocol"), deflated(QByteArray(1 << 20, '\0'), 16)));
    const QByteArray shared = "/dev/shm/quillora-test-" + QByteArray::number(getpid()) + "-plain";
    ASSERT_TRUE(writeFile(QString::fromUtf8(shared), pixels));
    {
        QFile large(path("large.png"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(static_cast<qint64>(TerminalImageStore::maximumBytes) + 1)); // sparse
    }

    struct Case {
        const char* what;
        QByteArray keys;
        QByteArray name;
    };
    const Case cases[] = {
        {"a missing file", "t=f,f=24,s=2,v=2", path("missing.rgb").toUtf8()},
        {"a relative path", "t=f,f=24,s=2,v=2", "good.rgb"},
        {"a symbolic link", "t=f,f=24,s=2,v=2", path("link.rgb").toUtf8()},
        {"a FIFO", "t=f,f=24,s=2,v=2", path("fifo").toUtf8()},
        {"a FIFO behind a temporary name", "t=t,f=24,s=2,v=2", path("x-tty-graphics-protocol-fifo").toUtf8()},
        {"a folder", "t=f,f=24,s=2,v=2", path("folder").toUtf8()},
        {"the terminal's environment", "t=f,f=100", "/proc/self/environ"},
        {"a /proc path through a symlink", "t=f,f=100", "/proc/self/fd/0"},
        {"a /sys path", "t=f,f=24,s=1,v=1,S=3", "/sys/kernel/uevent_seqnum"},
        {"a device", "t=f,f=24,s=1,v=1", "/dev/zero"},
        {"a file under /dev sent as a plain file", "t=f,f=24,s=2,v=2", shared},
        {"a file too large", "t=f,f=100", path("large.png").toUtf8()},
        {"a file larger than its pixels", "t=f,f=24,s=2,v=2", path("four.rgb").toUtf8()},
        {"a slice past the end", "t=f,f=24,s=2,v=2,O=1", path("good.rgb").toUtf8()},
        {"a slice longer than the file", "t=f,f=24,s=2,v=2,S=13", path("good.rgb").toUtf8()},
        {"a file with the wrong pixel count", "t=f,f=24,s=1,v=2,S=12", path("good.rgb").toUtf8()},
        {"a file that is not a PNG", "t=f,f=100", path("junk.png").toUtf8()},
        {"a file that does not inflate", "t=t,o=z,f=24,s=1,v=1", path("x-tty-graphics-protocol-junk").toUtf8()},
        {"a file that inflates too far", "t=t,o=z,f=100", path("bomb-tty-graphics-protocol").toUtf8()},
        {"a temporary file without the marker", "t=t,f=24,s=2,v=2", path("plain-name").toUtf8()},
        {"a shared memory object that does not exist", "t=s,f=24,s=2,v=2", "/quillora-test-no-such-object"},
        {"a shared memory name with a slash", "t=s,f=24,s=2,v=2", "/a/b"},
        {"a shared memory name of dots", "t=s,f=24,s=2,v=2", ".."},
    };
    int id = 100;
    for (const Case& c : cases) {
        ++id;
        EXPECT_EQ(send(graphics("a=T,i=" + QByteArray::number(id) + ',' + c.keys, c.name)), answer(id, generic)) << c.what;
        EXPECT_EQ(emulator.images().image(static_cast<std::uint32_t>(id)), nullptr) << c.what;
    }
    EXPECT_TRUE(emulator.images().placements().empty());
    EXPECT_TRUE(QFile::exists(path("plain-name"))) << "only a file marked as temporary is deleted";
    EXPECT_TRUE(QFile::exists(path("good.rgb")));
    EXPECT_TRUE(QFile::exists(path("fifo")));
    EXPECT_TRUE(QFile::remove(QString::fromUtf8(shared)));
    EXPECT_LE(emulator.images().memoryUsage(), std::size_t(1) << 20);

    // A marked file outside the temporary folders is neither read nor deleted.
    const QString outside = TestPaths::binaryDir() + QStringLiteral("/x-tty-graphics-protocol-outside.rgb");
    const QString outsideReal = QFileInfo(TestPaths::binaryDir()).canonicalFilePath();
    const QString tmp = QFileInfo(QStringLiteral("/tmp")).canonicalFilePath();
    const QString tmpdir = QFileInfo(QDir::tempPath()).canonicalFilePath();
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
    EXPECT_EQ(TerminalImageTransmission::read(request), std::nullopt);
    request.size = 12;
    EXPECT_EQ(TerminalImageTransmission::read(request), pixels);
    request.size = 0;
    request.limit = 13;
    EXPECT_EQ(TerminalImageTransmission::read(request), pixels + "x");
    request.offset = 13;
    EXPECT_EQ(TerminalImageTransmission::read(request), std::nullopt) << "nothing left to read";
}

TEST(TerminalImageTransmission, InflateStopsAtTheLimit)
{
    const QByteArray data(1000, 'q');
    const QByteArray packed = deflated(data);
    EXPECT_EQ(TerminalImageTransmission::inflate(packed, 1000), data);
    EXPECT_EQ(TerminalImageTransmission::inflate(packed, 999), std::nullopt);
    EXPECT_EQ(TerminalImageTransmission::inflate(packed.left(packed.size() - 5), 1000), std::nullopt) << "cut short";
    EXPECT_EQ(TerminalImageTransmission::inflate("not zlib at all", 1000), std::nullopt);
    EXPECT_EQ(TerminalImageTransmission::inflate(QByteArray(), 1000), std::nullopt);
    EXPECT_EQ(TerminalImageTransmission::inflate(deflated(QByteArray(1 << 20, '\0'), 64), 1 << 20), std::nullopt) << "64 MB from 64 kB";
}
