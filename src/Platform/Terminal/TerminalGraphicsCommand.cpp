/*
 * Turns the key list of a graphics command into a struct of typed fields, in one pass over the
 * comma-separated pairs. Each value goes through a small converter that either fills its field or
 * clears `valid`. Nothing sets `valid` back to true, so one bad pair marks the whole command while
 * the pairs after it are still read. TerminalImageStore checks `valid` before it acts on a
 * command.
 */
#include "Platform/Terminal/TerminalGraphicsCommand.h"

#include <QList>

#include <limits>
#include <optional>

namespace {

std::optional<std::uint32_t> unsignedValue(const QByteArray& text)
{
    // Ten digits are the most a 32-bit value needs, and they cannot overflow the 64-bit sum below.
    // Leading zeros count towards the limit.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too large: 4294967295 passes, 4294967296 does not.
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int32_t> signedValue(const QByteArray& text)
{
    // Only one minus is taken off, so "-" leaves an empty text and "--5" leaves "-5", and
    // unsignedValue refuses both.
    const bool negative = text.startsWith('-');
    const std::optional<std::uint32_t> magnitude = unsignedValue(negative ? text.mid(1) : text);
    if (!magnitude)
        return std::nullopt;
    // Negated in 64 bits, because the magnitude of -2147483648 does not fit a signed 32-bit
    // integer.
    const std::int64_t value = negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

TerminalGraphicsCommand TerminalGraphicsCommand::parse(const QByteArray& keys)
{
    TerminalGraphicsCommand command;
    if (keys.isEmpty())
        return command;
    for (const QByteArray& pair : keys.split(',')) {
        if (pair.isEmpty())
            continue; // "a=T,,i=1" or a trailing comma
        if (pair.size() < 2 || pair.at(1) != '=') {
            command.valid = false;
            continue;
        }
        const char key = pair.at(0);
        const QByteArray value = pair.mid(2);
        // Checks the length only; which letters have a meaning is decided by the store.
        const auto letter = [&](char& field) {
            if (value.size() == 1)
                field = value.at(0);
            else
                command.valid = false;
        };
        const auto number = [&](std::uint32_t& field) {
            if (const std::optional<std::uint32_t> parsed = unsignedValue(value))
                field = *parsed;
            else
                command.valid = false;
        };
        // Any nonzero number counts as true. A bad value leaves `parsed` at 0, so the field
        // becomes false as well as the command invalid.
        const auto flag = [&](bool& field) {
            std::uint32_t parsed = 0;
            number(parsed);
            field = parsed != 0;
        };
        // Case matters: s is a width, S a data size. A repeated key overwrites the earlier value.
        switch (key) {
        case 'a': letter(command.action); break;
        case 't': letter(command.medium); break;
        case 'o': letter(command.compression); break;
        case 'd': letter(command.deleteWhat); break;
        case 'q': number(command.quiet); break;
        case 'f': number(command.format); break;
        case 's': number(command.width); break;
        case 'v': number(command.height); break;
        case 'S': number(command.dataSize); break;
        case 'O': number(command.dataOffset); break;
        case 'i': number(command.imageId); break;
        case 'I': number(command.imageNumber); break;
        case 'p': number(command.placementId); break;
        case 'm': flag(command.more); break;
        case 'x': number(command.sourceX); break;
        case 'y': number(command.sourceY); break;
        case 'w': number(command.sourceWidth); break;
        case 'h': number(command.sourceHeight); break;
        case 'X': number(command.cellOffsetX); break;
        case 'Y': number(command.cellOffsetY); break;
        case 'c': number(command.columns); break;
        case 'r': number(command.rows); break;
        case 'C': flag(command.keepCursor); break;
        case 'U': flag(command.virtualPlacement); break;
        case 'z':
            if (const std::optional<std::int32_t> parsed = signedValue(value))
                command.zIndex = *parsed;
            else
                command.valid = false;
            break;
        default:
            break; // keys of features this terminal does not have (P, Q, H, V: relative placements)
        }
    }
    return command;
}
