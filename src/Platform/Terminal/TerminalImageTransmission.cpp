/*
 * Fetches the bytes of an image from a file or shared memory object that a request names, deletes
 * that source on demand, and inflates zlib data. Reading checks the name, opens the object and
 * takes a bounded range of its bytes; the result carries the medium, path, device and inode.
 * Release needs that result, because it deletes only what still has the same device and inode.
 * Failures come back as an empty optional without a reason, and no state is kept between calls.
 */
#include "Platform/Terminal/TerminalImageTransmission.h"

#include "Platform/UniqueDescriptor.h"

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Resolves links and dot segments, so that the folder checks compare real locations. Every
// component must exist, so a missing file already fails here.
std::optional<std::string> resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// Compares text only, so both paths must be resolved and the folder must have no trailing slash.
// The slash after the prefix must match too: "/tmp/a" is under "/tmp", but "/tmpfile" is not, nor
// is "/tmp" itself.
bool isUnder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The temporary folders a program's temporary file may lie in (/tmp and $TMPDIR), resolved;
// never the root folder, nor a folder under /proc, /sys or /dev.
std::vector<std::string> temporaryFolders()
{
    std::vector<std::string> folders;
    const QByteArray fromEnvironment = qgetenv("TMPDIR");
    for (const std::string& candidate : {std::string("/tmp"), fromEnvironment.toStdString()}) {
        if (candidate.empty() || candidate.front() != '/')
            continue;
        // Candidates are resolved because the file's path will be: if /tmp were a link to
        // /var/tmp, only the latter would match as a prefix.
        const std::optional<std::string> folder = resolved(candidate);
        if (folder && *folder != "/" && !isUnder(*folder, "/proc") && !isUnder(*folder, "/sys") && !isUnder(*folder, "/dev"))
            folders.push_back(*folder);
    }
    return folders;
}

// size bytes from offset of an open regular file, within limit.
std::optional<QByteArray> readRegular(int fd, const struct stat& status, std::uint64_t offset, std::uint64_t size, std::size_t limit)
{
    if (!S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (offset > fileSize)
        return std::nullopt;
    const std::uint64_t available = fileSize - offset;
    // A size of 0 means everything from the offset on. For a 1000-byte file and offset 200, size 0
    // gives 800 bytes, while size 900 is refused below rather than shortened. An empty range is
    // refused too.
    const std::uint64_t wanted = size > 0 ? size : available;
    if (wanted == 0 || wanted > available || wanted > limit || wanted > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(wanted), Qt::Uninitialized);
    std::uint64_t done = 0;
    // A read may return fewer bytes than asked, so it continues until the range is full; the
    // uninitialized buffer is never returned partly filled.
    while (done < wanted) {
        const ssize_t count = ::pread(fd, data.data() + done, wanted - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt; // an error, or the file shrank
        done += static_cast<std::uint64_t>(count);
    }
    return data;
}

std::optional<TerminalImageTransmission::Read> readFile(const TerminalImageTransmission::Request& request, bool temporary)
{
    const std::string path = request.name.toStdString();
    // A NUL inside the name would end it early for the system calls, which would then see another
    // path than the checks on the whole string.
    if (path.empty() || path.front() != '/' || path.size() >= PATH_MAX || request.name.contains('\0'))
        return std::nullopt;
    const std::optional<std::string> real = resolved(path);
    if (!real || isUnder(*real, "/proc") || isUnder(*real, "/sys") || isUnder(*real, "/dev"))
        return std::nullopt;
    if (temporary) {
        const std::vector<std::string> folders = temporaryFolders();
        const bool inTemporaryFolder = std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) { return isUnder(*real, folder); });
        // The marker is searched for in the whole resolved path, so a link's own name cannot
        // supply it.
        if (!inTemporaryFolder || real->find(TerminalImageTransmission::temporaryFileMarker) == std::string::npos)
            return std::nullopt;
    }

    // Only a regular file is opened at all; the one opened must be the one checked.
    struct stat checked {};
    if (::stat(real->c_str(), &checked) != 0 || !S_ISREG(checked.st_mode))
        return std::nullopt;
    // O_NOFOLLOW refuses a link as the last component, though links among the folders are
    // followed. O_NONBLOCK keeps the open from waiting should a FIFO have taken the file's place
    // since the check.
    const UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)
        return std::nullopt;
    std::optional<QByteArray> data = readRegular(fd.get(), opened, request.offset, request.size, request.limit);
    if (!data)
        return std::nullopt;
    return TerminalImageTransmission::Read{std::move(*data), request.medium, *real, opened.st_dev, opened.st_ino};
}

std::optional<TerminalImageTransmission::Read> readSharedMemory(const TerminalImageTransmission::Request& request)
{
    // A name as shm_open takes it: "/name" or "name", with no other slash.
    const QByteArray bare = request.name.startsWith('/') ? request.name.mid(1) : request.name;
    if (bare.isEmpty() || bare.size() > NAME_MAX || bare.contains('/') || bare.contains('\0') || bare == "." || bare == "..")
        return std::nullopt;
    // One form with a leading slash, whichever the program sent; it is kept as the path, and
    // release opens and unlinks by it.
    const QByteArray name = '/' + bare;
    // glibc adds O_NOFOLLOW and O_CLOEXEC.
    const UniqueDescriptor fd(::shm_open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::optional<QByteArray> data = readRegular(fd.get(), status, request.offset, request.size, request.limit);
    if (!data)
        return std::nullopt;
    return TerminalImageTransmission::Read{std::move(*data), request.medium, name.toStdString(), status.st_dev, status.st_ino};
}

} // namespace

std::optional<TerminalImageTransmission::Read> TerminalImageTransmission::read(const Request& request)
{
    switch (request.medium) {
    case Medium::File:
        return readFile(request, false);
    case Medium::TemporaryFile:
        return readFile(request, true);
    case Medium::SharedMemory:
        return readSharedMemory(request);
    }
    return std::nullopt;
}

// Meant for a result of read whose image was accepted. A plain file stays the program's own and is
// never deleted; for the other media, a name that is gone or now leads to another object is left
// alone.
void TerminalImageTransmission::release(const Read& read)
{
    switch (read.medium) {
    case Medium::File:
        return;
    case Medium::TemporaryFile: {
        // The name is looked up again in its folder, opened without following links: what is
        // deleted is the regular file that was read, or nothing.
        const std::size_t slash = read.path.rfind('/');
        if (slash == std::string::npos || slash + 1 >= read.path.size())
            return;
        // "/tmp/a.png" splits into "/tmp" and "a.png". A slash at position 0 needs its own case,
        // since the part before it would be an empty name.
        const std::string folder = slash == 0 ? std::string("/") : read.path.substr(0, slash);
        const std::string name = read.path.substr(slash + 1);
        const UniqueDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (directory.get() < 0 || ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISREG(status.st_mode) && status.st_dev == read.device && status.st_ino == read.inode)
            ::unlinkat(directory.get(), name.c_str(), 0);
        return;
    }
    case Medium::SharedMemory: {
        const UniqueDescriptor fd(::shm_open(read.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
            return;
        if (S_ISREG(status.st_mode) && status.st_dev == read.device && status.st_ino == read.inode)
            ::shm_unlink(read.path.c_str());
        return;
    }
    }
}

// Expects one complete zlib stream and returns nothing if it is damaged, cut short or longer than
// limit once inflated. The bounds on both sizes keep them within zlib's unsigned int counters.
std::optional<QByteArray> TerminalImageTransmission::inflate(const QByteArray& compressed, std::size_t limit)
{
    if (compressed.isEmpty() || static_cast<std::uint64_t>(compressed.size()) > UINT_MAX || limit >= static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    z_stream stream {};
    if (::inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());

    // Room for one byte past the limit, so that output beyond it is seen and refused.
    const std::size_t ceiling = limit + 1;
    QByteArray output;
    // Starts at four times the input, but at least 64 KiB and at most the ceiling: 10,000 bytes of
    // input get 65,536, and 100,000 get 400,000.
    output.resize(static_cast<qsizetype>(std::min<std::size_t>(ceiling, std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(compressed.size()) * 4))));
    std::size_t produced = 0;
    int status = Z_OK;
    while (true) {
        // A full buffer doubles until it reaches the ceiling; filling even that ends the loop, as
        // the output is then too long.
        if (produced == static_cast<std::size_t>(output.size())) {
            if (produced >= ceiling)
                break;
            output.resize(static_cast<qsizetype>(std::min(ceiling, produced * 2)));
        }
        // Set anew each round, because resizing may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(static_cast<std::size_t>(output.size()) - produced);
        status = ::inflate(&stream, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(output.size()) - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        if (status == Z_BUF_ERROR && stream.avail_out > 0)
            break; // the input ended before the stream did
        if (status != Z_OK && status != Z_BUF_ERROR)
            break;
    }
    ::inflateEnd(&stream);
    // With a limit of 100 the ceiling is 101: a stream of 100 bytes passes, and one of 101 fills
    // the extra byte and is refused.
    if (status != Z_STREAM_END || produced > limit)
        return std::nullopt;
    output.truncate(static_cast<qsizetype>(produced));
    return output;
}
