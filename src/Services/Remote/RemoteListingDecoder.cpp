/*
 * Walks the block record by record, checks each record and collects the good ones as entries under
 * the parent path. A bad record costs only itself, so a damaged block still gives a listing of
 * what could be read. The entries are sorted at the end, so the order in which they arrived
 * doesn't matter.
 */
#include "Services/Remote/RemoteListingDecoder.h"

#include "Platform/StrictInteger.h"

#include <QSet>

#include <limits>

namespace RemoteListingDecoder {

namespace {

std::optional<RemoteFileEntry::Kind> kindOfLetter(char letter)
{
    switch (letter) {
    case 'd':
        return RemoteFileEntry::Kind::directory;
    case 'f':
        return RemoteFileEntry::Kind::file;
    case 'x':
        return RemoteFileEntry::Kind::executable;
    case 'L':
        return RemoteFileEntry::Kind::directoryLink;
    case 'l':
        return RemoteFileEntry::Kind::link;
    case 'o':
        return RemoteFileEntry::Kind::other;
    default:
        return std::nullopt;
    }
}

QString joinedPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return QLatin1Char('/') + name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

RemoteDirectoryListing decode(const QByteArray& records, const QString& parentPath)
{
    RemoteDirectoryListing listing;
    listing.path = parentPath;
    QSet<QString> seen;
    const char* data = records.constData();
    const qsizetype size = records.size();
    qsizetype start = 0;
    while (start < size) {
        // The end of the data closes a record as a NUL does, so the last one needs no terminator.
        qsizetype end = start;
        while (end < size && data[end] != '\0')
            ++end;
        const qsizetype length = end - start;
        const char* record = data + start;
        // Moved on before the checks below, because their continue statements would otherwise read
        // the same record for ever.
        start = end + 1;
        if (length < 3 || record[1] != '/')
            continue;
        const char letter = record[0];
        // The text starts behind the letter and the slash: "f/a.txt" is 7 bytes long and gives the
        // 5 bytes "a.txt".
        const QString text = QString::fromUtf8(record + 2, length - 2);
        if (letter == '#') {
            static const QLatin1String totalKey("total=");
            if (text.startsWith(totalKey) && text.size() > totalKey.size()) {
                // A count that doesn't parse leaves the total as it was, and a later valid one
                // replaces an earlier one.
                if (const auto total = StrictInteger::parse(QStringView(text).mid(totalKey.size()),
                                                            std::numeric_limits<qint64>::min(),
                                                            std::numeric_limits<qint64>::max()))
                    listing.totalCount = *total;
            }
            continue;
        }
        const std::optional<RemoteFileEntry::Kind> kind = kindOfLetter(letter);
        if (!kind || text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")
            || text.contains(QLatin1Char('/')))
            continue;
        const QString path = joinedPath(parentPath, text);
        // The first record with a name wins, even when a later one gives it another kind.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        listing.entries.append(RemoteFileEntry{path, text, *kind});
    }
    listing.entries = RemoteFileEntry::sorted(std::move(listing.entries));
    return listing;
}

} // namespace RemoteListingDecoder
