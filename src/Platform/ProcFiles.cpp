/*
 * Turns the text of several /proc files into plain values, and reads such files whole. The parsers
 * share a few strict helpers that split a line at blanks and accept a number only if all its
 * characters are digits and it fits. How a parser treats bad input depends on the file:
 * parseStat() gives up altogether, whereas the status, pid list and TCP parsers drop the bad item
 * and go on. The views that the helpers return point into the caller's text, so that text must
 * outlive them. The one shared variable is the atomic open count.
 */
#include "Platform/ProcFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ProcFiles {
namespace {

std::atomic<std::uint64_t> s_openCount{0};

std::optional<std::uint64_t> parseUnsigned(const char* begin, const char* end)
{
    // An empty field is not a zero; it is absent.
    if (begin == end)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
        // Tests before multiplying that value * 10 + digit still fits. With value
        // 1844674407370955161, digit 5 gives exactly UINT64_MAX and passes, while digit 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> parseHex(const char* begin, const char* end)
{
    // Sixteen digits fill 64 bits, so the shifts below cannot push a digit out.
    if (begin == end || end - begin > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char* p = begin; p != end; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Splits `text` at runs of spaces (and tabs), like the kernel's own formatting of these files.
QList<QByteArrayView> fields(QByteArrayView text)
{
    QList<QByteArrayView> result;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Blanks at the end of the text leave an empty run here, which must not count as a field.
        if (i > start)
            result.append(text.sliced(start, i - start));
    }
    return result;
}

// The first `N` fields of `text`, without allocating; returns how many were found.
template <size_t N>
size_t firstFields(QByteArrayView text, std::array<QByteArrayView, N>& into)
{
    size_t count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < N) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Elements of `into` past the returned count are left as they were, so callers check the
        // count before using them.
        if (i > start)
            into[count++] = text.sliced(start, i - start);
    }
    return count;
}

std::optional<std::uint64_t> unsignedField(QByteArrayView field)
{
    return parseUnsigned(field.data(), field.data() + field.size());
}

std::optional<pid_t> pidField(QByteArrayView field)
{
    const std::optional<std::uint64_t> value = unsignedField(field);
    // Zero is refused here; fields where it is legitimate go through signedPidField(). The upper
    // bound also keeps the cast below within pid_t.
    if (!value || *value == 0 || *value > 0x3FFFFFFF)
        return std::nullopt;
    return static_cast<pid_t>(*value);
}

// "-1" is a valid pgrp of a process that has none yet; we read it as 0.
std::optional<pid_t> signedPidField(QByteArrayView field)
{
    if (field == "-1")
        return 0;
    if (field == "0")
        return 0;
    return pidField(field);
}

} // namespace

std::optional<Stat> parseStat(const QByteArray& text)
{
    // The first " (" ends the pid, since only the number comes before it. In "42 (a (b) c) S 1 42
    // ..." open is 2 and the name's own " (" is not reached.
    const qsizetype open = text.indexOf(" (");
    const qsizetype close = text.lastIndexOf(')');
    if (open <= 0 || close < open)
        return std::nullopt;
    Stat stat;
    const std::optional<pid_t> pid = pidField(QByteArrayView(text).first(open));
    if (!pid)
        return std::nullopt;
    stat.pid = *pid;
    QByteArrayView rest = QByteArrayView(text).sliced(close + 1);
    // fields() does not split at a newline, so one left here would stick to the last field and
    // make its number unreadable.
    if (rest.endsWith('\n'))
        rest.chop(1);
    // After ")": state(0) ppid(1) pgrp(2) session(3) tty(4) tpgid(5) flags(6) minflt(7)
    // cminflt(8) majflt(9) cmajflt(10) utime(11) stime(12).
    const QList<QByteArrayView> parts = fields(rest);
    // Thirteen fields are needed to reach index 12, stime. Later fields are ignored, so a longer
    // line is fine.
    if (parts.size() < 13 || parts[0].size() != 1)
        return std::nullopt;
    stat.state = parts[0][0];
    // Parent and group may be 0, unlike the process's own pid above.
    const std::optional<pid_t> parent = signedPidField(parts[1]);
    const std::optional<pid_t> group = signedPidField(parts[2]);
    const std::optional<std::uint64_t> user = unsignedField(parts[11]);
    const std::optional<std::uint64_t> system = unsignedField(parts[12]);
    if (!parent || !group || !user || !system)
        return std::nullopt;
    stat.parent = *parent;
    stat.processGroup = *group;
    stat.userTicks = *user;
    stat.systemTicks = *system;
    return stat;
}

std::optional<std::uint64_t> StatusMemory::footprintBytes() const
{
    if (!anonymousBytes)
        return std::nullopt;
    // Only the anonymous figure is required; the other two count as 0 when absent. With 4096
    // anonymous and 1024 swapped bytes the result is 5120.
    return *anonymousBytes + sharedMemoryBytes.value_or(0) + swappedBytes.value_or(0);
}

StatusMemory parseStatusMemory(const QByteArray& text)
{
    StatusMemory memory;
    for (const QByteArray& lineBytes : text.split('\n')) {
        const QByteArrayView line(lineBytes);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView key = line.first(colon);
        // The key picks the member to fill, so the number is parsed in one place below. A line
        // that fails to parse leaves that member as it was, normally absent.
        std::optional<std::uint64_t>* target = nullptr;
        if (key == "VmRSS")
            target = &memory.residentBytes;
        else if (key == "RssAnon")
            target = &memory.anonymousBytes;
        else if (key == "RssShmem")
            target = &memory.sharedMemoryBytes;
        else if (key == "VmSwap")
            target = &memory.swappedBytes;
        else
            continue;
        // "VmRSS:\t    1234 kB"
        const QList<QByteArrayView> parts = fields(line.sliced(colon + 1));
        if (parts.size() != 2 || parts[1] != "kB")
            continue;
        const std::optional<std::uint64_t> kilobytes = unsignedField(parts[0]);
        // The bound keeps the multiplication from wrapping. 1234 kB becomes 1263616 bytes.
        if (kilobytes && *kilobytes <= UINT64_MAX / 1024)
            *target = *kilobytes * 1024;
    }
    return memory;
}

QList<pid_t> parsePidList(const QByteArray& text)
{
    QList<pid_t> pids;
    // Trimming removes the newline that would otherwise cling to the last pid. A field that is no
    // valid pid is left out and the rest are kept.
    for (const QByteArrayView field : fields(QByteArrayView(text).trimmed())) {
        if (const std::optional<pid_t> pid = pidField(field))
            pids.append(*pid);
    }
    return pids;
}

bool TcpEntry::remoteIsLoopback() const
{
    static constexpr std::array<std::uint8_t, 16> ipv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (remoteAddress == ipv6Loopback)
        return true;
    for (int i = 0; i < 10; ++i) {
        if (remoteAddress[static_cast<size_t>(i)] != 0)
            return false;
    }
    // What is left is the mapped IPv4 form: ten zero bytes, two of 0xFF, then the address, whose
    // first byte 127 marks the whole loopback block.
    return remoteAddress[10] == 0xFF && remoteAddress[11] == 0xFF && remoteAddress[12] == 127;
}

QList<TcpEntry> parseTcpTable(const QByteArray& text, bool ipv6)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode"
    // "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 12345 ..."
    QList<TcpEntry> entries;
    const int addressDigits = ipv6 ? 32 : 8;
    const QByteArrayView all(text);
    // The first line is the header.
    qsizetype lineStart = all.indexOf('\n');
    // At the top of each round lineStart is the index of a newline, not of the row after it. Text
    // without a newline has no rows, and a final newline yields one empty line that the field
    // count rejects.
    while (lineStart >= 0 && lineStart < all.size()) {
        ++lineStart;
        qsizetype lineEnd = all.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = all.size();
        const QByteArrayView line = all.sliced(lineStart, lineEnd - lineStart);
        // Moved on before the checks below, since each `continue` would otherwise read the same
        // row forever.
        lineStart = lineEnd;
        std::array<QByteArrayView, 10> parts;
        // The inode is the tenth field, so splitting stops there and no list is allocated per row.
        if (firstFields(line, parts) < 10 || !parts[0].endsWith(':'))
            continue;
        const QByteArrayView local = parts[1];
        const QByteArrayView remote = parts[2];
        // The size covers the address, a colon and four port digits: 8 + 5 = 13 for
        // "0100007F:1F90". It is tested first so that the colon lookups and the slices below stay
        // inside the field.
        if (local.size() != addressDigits + 5 || remote.size() != addressDigits + 5 || local[addressDigits] != ':'
            || remote[addressDigits] != ':')
            continue;
        // "1F90" is port 8080.
        const auto localPort = parseHex(local.data() + addressDigits + 1, local.data() + local.size());
        const auto remotePort = parseHex(remote.data() + addressDigits + 1, remote.data() + remote.size());
        const auto state = parseHex(parts[3].data(), parts[3].data() + parts[3].size());
        const auto inode = unsignedField(parts[9]);
        if (!localPort || !remotePort || !state || !inode || *localPort > 0xFFFF || *remotePort > 0xFFFF)
            continue;
        TcpEntry entry;
        entry.state = static_cast<int>(*state);
        entry.localPort = static_cast<std::uint16_t>(*localPort);
        entry.remotePort = static_cast<std::uint16_t>(*remotePort);
        entry.inode = *inode;
        // Each 8-digit word is a 32-bit value in host order whose bytes in memory are the
        // address bytes in network order.
        std::array<std::uint8_t, 16> address{};
        const int words = addressDigits / 8;
        // IPv4 has a single word, which goes into bytes 12 to 15, the end of the mapped form. IPv6
        // fills all sixteen bytes with four words.
        const int offset = ipv6 ? 0 : 12;
        bool valid = true;
        for (int w = 0; w < words && valid; ++w) {
            const auto word = parseHex(remote.data() + w * 8, remote.data() + w * 8 + 8);
            if (!word) {
                valid = false;
                break;
            }
            const auto value = static_cast<std::uint32_t>(*word);
            // Copied as memory, not shifted out, to keep the machine's byte order. On a
            // little-endian machine "0100007F" is stored as 7F 00 00 01, which is 127.0.0.1.
            std::memcpy(address.data() + offset + w * 4, &value, 4);
        }
        if (!valid)
            continue;
        // Gives IPv4 rows the ::ffff: prefix that remoteIsLoopback() looks for.
        if (!ipv6) {
            address[10] = 0xFF;
            address[11] = 0xFF;
        }
        entry.remoteAddress = address;
        entries.append(entry);
    }
    return entries;
}

std::optional<std::uint64_t> socketInode(const QByteArray& link)
{
    if (!link.startsWith("socket:[") || !link.endsWith(']'))
        return std::nullopt;
    // Skips the eight characters of "socket:[" and the closing bracket. "socket:[]" leaves nothing
    // between them and is absent.
    return parseUnsigned(link.constData() + 8, link.constData() + link.size() - 1);
}

std::optional<QByteArray> read(const char* path)
{
    countOpen();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            continue;
        }
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error discards what was read so far, so that no caller parses half a file as
        // if it were whole.
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        break;
    }
    ::close(fd);
    return data;
}

std::uint64_t openCount()
{
    // Relaxed order is enough because the count guards no other data.
    return s_openCount.load(std::memory_order_relaxed);
}

void countOpen()
{
    s_openCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace ProcFiles
