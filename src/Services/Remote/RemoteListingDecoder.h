#pragma once

#include "Models/RemoteDirectoryListing.h"

#include <QByteArray>
#include <QString>

// Turns the listing block of the remote integration into a RemoteDirectoryListing.
//
// The block is a sequence of NUL-separated records; empty records are ignored. A record is a
// kind letter, "/", and UTF-8 text (invalid sequences repaired): "d" folder, "f" file,
// "x" executable, "L" link to a folder, "l" other link, "o" anything else, each followed by
// the entry's name; "#/total=N" carries the count of entries the remote side saw. Malformed
// records are skipped one by one: records shorter than 3 bytes or without "/" at byte 1,
// unknown letters, names that are empty, ".", "..", hold "/", or repeat an earlier name.
//
// Pure functions; callable on any thread.
namespace RemoteListingDecoder {

// The largest joined listing block the channel accepts from a remote shell; a listing that
// grows past it fails instead of being decoded.
inline constexpr qsizetype maximumBlockBytes = 32 * 1024 * 1024;

RemoteDirectoryListing decode(const QByteArray& records, const QString& parentPath);

} // namespace RemoteListingDecoder
