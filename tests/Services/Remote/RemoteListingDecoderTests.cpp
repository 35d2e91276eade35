/*
 * Checks the decoder that turns a block of NUL-terminated records into a sorted directory listing.
 * A record is a kind letter, a slash and a name, and a "#/total=" record carries the total count
 * instead of an entry. The tests build such blocks, decode them against a directory path and
 * compare entries, order and total. The last test covers the parent path of an entry and which
 * kinds count as directories or can be transferred.
 */
#include "Services/Remote/RemoteListingDecoder.h"

#include <gtest/gtest.h>

namespace {

// Ends each record with a NUL, the last one included, as the decoder's input has it.
QByteArray block(std::initializer_list<QByteArray> records)
{
    QByteArray joined;
    for (const QByteArray& record : records)
        joined += record + '\0';
    return joined;
}

// Keeps the listing's order, so comparing the result checks the sorting as well.
QStringList paths(const RemoteDirectoryListing& listing)
{
    QStringList result;
    for (const RemoteFileEntry& entry : listing.entries)
        result << entry.path;
    return result;
}

QStringList names(const RemoteDirectoryListing& listing)
{
    QStringList result;
    for (const RemoteFileEntry& entry : listing.entries)
        result << entry.name;
    return result;
}

using Kind = RemoteFileEntry::Kind;

TEST(RemoteListingDecoder, decodesKindsPathsOrderAndTotal)
{
    // The records are deliberately not in display order. Directories and links to directories come
    // first as one group sorted by name, so lib precedes src, and the files follow.
    const QByteArray records = block({"d/src", "f/readme.txt", "L/lib", "x/run.sh", "#/total=4"});
    const RemoteDirectoryListing listing = RemoteListingDecoder::decode(records, "/home/u");
    EXPECT_EQ(listing.path, QStringLiteral("/home/u"));
    EXPECT_EQ(listing.entries, (QList<RemoteFileEntry>{
                                   {"/home/u/lib", "lib", Kind::directoryLink},
                                   {"/home/u/src", "src", Kind::directory},
                                   {"/home/u/readme.txt", "readme.txt", Kind::file},
                                   {"/home/u/run.sh", "run.sh", Kind::executable},
                               }));
    EXPECT_EQ(listing.totalCount, 4);

    // Entry paths are joined with exactly one slash whether the directory is the root, ends in a
    // slash or is empty, while the listing's own path stays as it was given.
    EXPECT_EQ(paths(RemoteListingDecoder::decode(records, "/")),
              (QStringList{"/lib", "/src", "/readme.txt", "/run.sh"}));
    EXPECT_EQ(paths(RemoteListingDecoder::decode(records, "/home/u/")).first(), QStringLiteral("/home/u/lib"));
    EXPECT_EQ(paths(RemoteListingDecoder::decode(records, "")).first(), QStringLiteral("/lib"));
    EXPECT_EQ(RemoteListingDecoder::decode(records, "/home/u/").path, QStringLiteral("/home/u/"));
}

TEST(RemoteListingDecoder, skipsMalformedRecordsOneByOne)
{
    // In order: two empty records, the names "." and "..", an empty name, a name with a slash, a
    // record without the slash, an unknown kind letter, and then two valid records that must
    // survive all of these.
    static const char malformed[] = "\0\0d/.\0d/..\0d/\0d/a/b\0dxname\0q/name\0l/link\0o/fifo\0";
    // The explicit length is needed because a plain C string would end at the first NUL; the 1
    // taken off is the terminator the literal adds. Of two records with the same name the first
    // wins, so dup stays a file. A newline is part of the name, since only NUL ends a record.
    const QByteArray records = QByteArray(malformed, sizeof malformed - 1) + block({"f/dup", "d/dup", "f/new\nline"});
    const RemoteDirectoryListing listing = RemoteListingDecoder::decode(records, "/t");
    EXPECT_EQ(listing.entries, (QList<RemoteFileEntry>{
                                   {"/t/dup", "dup", Kind::file},
                                   {"/t/fifo", "fifo", Kind::other},
                                   {"/t/link", "link", Kind::link},
                                   {"/t/new\nline", "new\nline", Kind::file},
                               }));
    // Without a total record the total is absent, not zero and not the number of entries.
    EXPECT_FALSE(listing.totalCount);
    EXPECT_TRUE(RemoteListingDecoder::decode({}, "/t").entries.isEmpty());
}

TEST(RemoteListingDecoder, readsTotalsStrictly)
{
    const auto total = [](std::initializer_list<QByteArray> records) {
        return RemoteListingDecoder::decode(block(records), "/").totalCount;
    };
    // A total that can't be read leaves the earlier one standing, while a readable one replaces
    // it: "+7" after 3 gives 7. Blanks and trailing letters make a total unreadable.
    EXPECT_EQ(total({"#/total=3", "#/total="}), 3);
    EXPECT_EQ(total({"#/total=3", "#/total=many"}), 3);
    EXPECT_EQ(total({"#/total=3", "#/total= 4", "#/total=4x"}), 3);
    EXPECT_EQ(total({"#/total=3", "#/total=+7"}), 7);
    // Twenty nines don't fit in 64 bits, so the value is dropped rather than wrapped or clamped.
    EXPECT_EQ(total({"#/total=99999999999999999999"}), std::nullopt);
    EXPECT_EQ(total({"#/count=3"}), std::nullopt);
}

TEST(RemoteListingDecoder, sortsNamesNaturallyIgnoringCase)
{
    // Digits compare as numbers, so file9 comes before file10, and case is ignored, so README
    // lands between file10 and zebra.
    const RemoteDirectoryListing listing = RemoteListingDecoder::decode(
        block({"f/zebra", "f/file10", "f/README", "f/file9", "f/apple", "d/Zdir", "d/adir"}), "/");
    EXPECT_EQ(names(listing), (QStringList{"adir", "Zdir", "apple", "file9", "file10", "README", "zebra"}));
}

TEST(RemoteListingDecoder, repairsInvalidUtf8)
{
    // The byte 0xFF never occurs in UTF-8. It becomes one replacement character and the rest of
    // the name is kept.
    const RemoteDirectoryListing listing = RemoteListingDecoder::decode(block({"f/bad\xff name"}), "/");
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_EQ(listing.entries.first().name, QStringLiteral("bad\uFFFD name"));
}

TEST(RemoteFileEntry, answersParentAndWhatCanBeDone)
{
    // The root is its own parent, so repeatedly going up ends there. A name without a slash also
    // has the root as its parent.
    EXPECT_EQ(RemoteFileEntry::parent("/var/log"), QStringLiteral("/var"));
    EXPECT_EQ(RemoteFileEntry::parent("/var"), QStringLiteral("/"));
    EXPECT_EQ(RemoteFileEntry::parent("/"), QStringLiteral("/"));
    EXPECT_EQ(RemoteFileEntry::parent("name"), QStringLiteral("/"));
    for (const Kind kind : {Kind::directory, Kind::directoryLink})
        EXPECT_TRUE((RemoteFileEntry{"/a", "a", kind}.isDirectory()));
    // A link that isn't known to lead to a directory can be transferred like a file. Kind::other
    // can't be.
    for (const Kind kind : {Kind::file, Kind::executable, Kind::link})
        EXPECT_TRUE((RemoteFileEntry{"/a", "a", kind}.isTransferable()));
    for (const Kind kind : {Kind::directory, Kind::directoryLink, Kind::other})
        EXPECT_FALSE((RemoteFileEntry{"/a", "a", kind}.isTransferable()));
}

} // namespace
