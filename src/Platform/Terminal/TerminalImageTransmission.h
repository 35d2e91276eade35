#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

// Gets the bytes of an image from where a program put them: a file, a temporary file or a POSIX
// shared memory object it names, and inflates zlib-compressed data.
//
// The program may be a remote one, so a name is checked before anything is opened and every
// failure looks the same to the caller (no reason is given): a program must not learn through
// the answers whether a file of the user's exists or how large it is. A file must be named by
// an absolute path that resolves outside /proc, /sys and /dev, must not be a symbolic link
// itself, and must be a regular file; it is opened without blocking, so a FIFO or a device
// never stalls the terminal. A temporary file must lie in a temporary folder (/tmp or
// $TMPDIR) and have "tty-graphics-protocol" in its path. A shared memory object is opened
// read-only. Nothing larger than the caller's limit is read.
//
// Reading changes nothing. Once the caller has taken the bytes as an image, release() deletes
// the temporary file or unlinks the shared memory object, and only if the name still leads to
// the object that was read; what was not an image stays where it is.
class TerminalImageTransmission {
public:
    enum class Medium { File, TemporaryFile, SharedMemory };

    struct Request {
        Medium medium = Medium::File;
        QByteArray name;          // the path, or the shared memory object's name
        std::uint64_t offset = 0; // where reading starts
        std::uint64_t size = 0;   // bytes to read; 0: up to the end
        std::size_t limit = 0;    // more bytes than this are refused
    };

    // The bytes read, and what release() needs to remove their source.
    struct Read {
        QByteArray data;
        Medium medium = Medium::File;
        std::string path; // the resolved path of a temporary file, or "/name" of a shared memory object
        dev_t device = 0;
        ino_t inode = 0;
    };

    static std::optional<Read> read(const Request& request);

    // Removes a temporary file or shared memory object that was read and taken as an image;
    // does nothing for a plain file.
    static void release(const Read& read);

    // zlib data (RFC 1950) inflated; nothing when it is damaged, incomplete or would inflate
    // to more than limit bytes (the output never grows past limit + 1 bytes).
    static std::optional<QByteArray> inflate(const QByteArray& compressed, std::size_t limit);

    static constexpr const char* temporaryFileMarker = "tty-graphics-protocol";
};
