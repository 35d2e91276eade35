/*
 * Exercises the store of user shortcuts and pinned slots against a temporary file and in-memory
 * defaults. Shortcuts are kept as a JSON list in the file and pins as JSON under one defaults key.
 * Each makeStore() call builds a fresh store over the same two places, so a second store shows
 * what was really written. Tests of damaged or odd input plant their bytes first and build the
 * store afterwards.
 */
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/CustomShortcutStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using Modifier = ShortcutModifier;

// GoogleTest builds a new fixture for each test, so every test starts with an empty directory and
// empty defaults.
class CustomShortcutStoreTest : public ::testing::Test {
protected:
    // The "support" folder does not exist at first. Tests that don't call writeFile() therefore
    // also rely on the store to create it when it saves.
    QString path() const { return m_dir.filePath(QStringLiteral("support/custom_shortcuts.json")); }
    std::unique_ptr<CustomShortcutStore> makeStore()
    {
        // The store gets a plain pointer to m_defaults, so it must not outlive the fixture; the
        // tests keep their stores as locals.
        return std::make_unique<CustomShortcutStore>(path(), &m_defaults);
    }
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("support")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile file(path());
        // A file that can't be opened reads as empty, so this can't tell a missing file from an
        // empty one; use QFile::exists for that.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Puts raw bytes under the key the store reads, bypassing its own encoding, so that malformed
    // lists can be tested.
    void setPinnedData(const QByteArray& json) { m_defaults.setData(CustomShortcutStore::pinnedDefaultsKey, json); }

    QTemporaryDir m_dir;
    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
};

// An empty result means the shortcut was added, so ASSERT_FALSE(errorOf(...)) reads as "adding
// succeeded".
std::optional<ShortcutStoreError> errorOf(const std::variant<CustomShortcut, ShortcutStoreError>& result)
{
    if (const auto* error = std::get_if<ShortcutStoreError>(&result))
        return *error;
    return std::nullopt;
}

TEST_F(CustomShortcutStoreTest, AddingChecksInOrderAndStoresTrimmedTexts)
{
    auto store = makeStore();
    const ShortcutChord ok{"j", {Modifier::control, Modifier::option}};
    struct Case {
        QString name;
        QString command;
        std::optional<ShortcutChord> chord;
        ShortcutStoreError error;
    };
    // The first row has a blank name and an empty command but reports invalidName, so the name is
    // checked before the command. The last three rows have good texts and fail on the chord alone:
    // an empty key, a key of two characters, and no modifiers.
    const Case cases[] = {
        {"   ", "", std::nullopt, ShortcutStoreError::invalidName},
        {"Deploy", " \n ", std::nullopt, ShortcutStoreError::invalidCommand},
        {"Deploy", "make", ShortcutChord{"", {Modifier::control}}, ShortcutStoreError::invalidChord},
        {"Deploy", "make", ShortcutChord{"jk", {Modifier::control}}, ShortcutStoreError::invalidChord},
        {"Deploy", "make", ShortcutChord{"j", {}}, ShortcutStoreError::invalidChord},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(store->addShortcut(c.name, c.command, c.chord)), c.error) << c.name.toStdString();
    // A refused shortcut must leave no trace, neither in the list nor as a file on disk.
    EXPECT_TRUE(store->shortcuts().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));

    const auto added = store->addShortcut("  Deploy  ", "  make  deploy\n  --fast \n", ok);
    ASSERT_FALSE(errorOf(added));
    // std::get throws when the variant holds the error, so success has to be asserted first.
    const CustomShortcut shortcut = std::get<CustomShortcut>(added);
    EXPECT_EQ(shortcut.name, "Deploy");
    // Only the ends are trimmed. Inner double spaces, the line break and the indent of the second
    // line belong to the command and must survive.
    EXPECT_EQ(shortcut.command, "make  deploy\n  --fast");
    EXPECT_EQ(store->shortcuts(), QList<CustomShortcut>{shortcut});

    // Pretty, key-sorted, upper-case ids; a new store reads back the same list.
    const QByteArray file = readFile();
    EXPECT_TRUE(file.contains("\n")) << file.constData();
    EXPECT_LT(file.indexOf("\"chord\""), file.indexOf("\"command\""));
    EXPECT_LT(file.indexOf("\"id\""), file.indexOf("\"name\""));
    // QUuid::toString gives lower-case digits, so the expected text is raised to upper case before
    // the search.
    EXPECT_TRUE(file.contains(shortcut.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_EQ(makeStore()->shortcuts(), store->shortcuts());
}

TEST_F(CustomShortcutStoreTest, ReservedAndDuplicateChords)
{
    auto store = makeStore();
    // This chord is the one that the duplicate rows below run into.
    ASSERT_FALSE(errorOf(store->addShortcut("Deploy", "make deploy", ShortcutChord{"j", {Modifier::control, Modifier::option}})));
    // A shortcut without a chord takes no keys, so it must not clash with any row.
    ASSERT_FALSE(errorOf(store->addShortcut("No chord", "ls", std::nullopt)));
    struct Case {
        ShortcutChord chord;
        std::optional<ShortcutStoreError> error;
    };
    const auto reserved = ShortcutStoreError::reservedShortcut;
    const auto duplicate = ShortcutStoreError::duplicateShortcut;
    // Rows run in order against one store. The free chords at the end are really added and stay
    // taken, so a later row with the same keys would report a duplicate.
    const Case cases[] = {
        // The designed families and their keys here.
        {{"k", {Modifier::command}}, reserved},        // Ctrl+Shift+K
        {{"K", {Modifier::command}}, reserved},
        {{"1", {Modifier::command}}, reserved},        // Alt+1
        {{" ", {Modifier::command}}, reserved},
        {{"\t", {Modifier::command}}, reserved},
        {{"+", {Modifier::command}}, reserved},
        {{"-", {Modifier::command}}, reserved},
        {{"k", {Modifier::command, Modifier::shift}}, reserved},
        {{"k", {Modifier::shift, Modifier::command}}, reserved},  // the same keys here
        {{" ", {Modifier::control}}, reserved},        // Ctrl+Space
        {{" ", {Modifier::command, Modifier::control}}, reserved},
        {{"\t", {Modifier::option}}, reserved},        // Alt+Tab
        {{"k", {Modifier::command, Modifier::option}}, reserved},
        // The shell's keys and typing.
        {{"r", {Modifier::control}}, reserved},
        {{"b", {Modifier::option}}, reserved},
        {{"k", {Modifier::shift}}, reserved},
        // The application's chords.
        {{"d", {Modifier::control, Modifier::option}}, reserved},  // dictation
        {{"]", {Modifier::command, Modifier::shift}}, reserved},   // next session
        // Taken by Deploy: the same key in any case, or the same keys pressed.
        {{"J", {Modifier::control, Modifier::option}}, duplicate},
        {{"j", {Modifier::option, Modifier::control}}, duplicate},
        // Free.
        {{"k", {Modifier::control, Modifier::option}}, std::nullopt},
        {{";", {Modifier::control, Modifier::shift}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Name and command are the same for every row and are valid, so the chord alone decides
        // the outcome; two shortcuts may share a name.
        const auto result = store->addShortcut("Other", "echo", c.chord);
        EXPECT_EQ(errorOf(result), c.error) << c.chord.displayTitle().toStdString();
    }
}

TEST_F(CustomShortcutStoreTest, PinnedSlotsFollowTheTable)
{
    auto store = makeStore();
    const PinnedShortcut a = PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::interrupt));
    const PinnedShortcut b = PinnedShortcut::builtin(ShortcutKind::makeCommand("cd ~"));
    const PinnedShortcut c = PinnedShortcut::custom(QUuid::createUuid());
    const PinnedShortcut d = PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::eof));

    // The slots are 0 to 2. A negative slot, one past the last and clearing an empty slot are all
    // refused, and none of them may write to the defaults.
    EXPECT_FALSE(store->updatePinnedSlot(-1, a));
    EXPECT_FALSE(store->updatePinnedSlot(3, a));
    EXPECT_FALSE(store->updatePinnedSlot(0, std::nullopt));
    EXPECT_FALSE(m_defaults.contains(CustomShortcutStore::pinnedDefaultsKey));

    // The list has no gaps: a slot beyond its end means "append", so slot 1 of an empty list
    // becomes slot 0.
    EXPECT_TRUE(store->updatePinnedSlot(1, a));  // appended as slot 0
    EXPECT_EQ(store->pinned(), QList<PinnedShortcut>{a});
    EXPECT_FALSE(store->updatePinnedSlot(0, a)); // already there
    // Slot 1 is free, but the same shortcut may not be pinned twice.
    EXPECT_FALSE(store->updatePinnedSlot(1, a));
    // With one pin stored, slot 2 appends at index 1; the next call, again with slot 2, then
    // appends at index 2.
    EXPECT_TRUE(store->updatePinnedSlot(2, b));
    EXPECT_TRUE(store->updatePinnedSlot(2, c));
    EXPECT_EQ(store->pinned(), (QList<PinnedShortcut>{a, b, c}));
    EXPECT_TRUE(store->updatePinnedSlot(1, d));  // replaces b
    EXPECT_EQ(store->pinned(), (QList<PinnedShortcut>{a, d, c}));
    // Clearing a slot moves the later pins down, so d goes from slot 1 to slot 0.
    EXPECT_TRUE(store->updatePinnedSlot(0, std::nullopt));
    EXPECT_EQ(store->pinned(), (QList<PinnedShortcut>{d, c}));
    // An index past the end is ignored; the next call then removes d and leaves c alone.
    store->removePinnedSlot(5);
    store->removePinnedSlot(0);
    EXPECT_EQ(store->pinned(), QList<PinnedShortcut>{c});

    // What was written reads back.
    EXPECT_EQ(makeStore()->pinned(), QList<PinnedShortcut>{c});
}

TEST_F(CustomShortcutStoreTest, StoredPinnedListsLoadTheirGoodFirstThree)
{
    // Five entries, of which "toaster" is an unknown type. It is dropped before the limit of three
    // applies, so it uses up no slot: interrupt, eof and the custom one load, and lineEnd falls
    // off the end.
    setPinnedData(R"([{"type":"builtin","kind":{"type":"interrupt"}},{"type":"toaster"},
        {"type":"builtin","kind":{"type":"eof"}},{"type":"custom","customID":"0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"type":"builtin","kind":{"type":"lineEnd"}}])");
    const QList<PinnedShortcut> pinned = makeStore()->pinned();
    ASSERT_EQ(pinned.size(), 3);
    EXPECT_EQ(pinned[0].id(), "builtin-interrupt");
    EXPECT_EQ(pinned[1].id(), "builtin-eof");
    EXPECT_EQ(pinned[2].id(), "custom-0F8FAD5B-D9CB-469F-A165-70867728950E");

    // Data that can't be parsed gives an empty list instead of an error.
    setPinnedData("not json");
    EXPECT_TRUE(makeStore()->pinned().isEmpty());
}

TEST_F(CustomShortcutStoreTest, DeletingAPinnedShortcutUnpinsItAndWritesBoth)
{
    auto store = makeStore();
    const CustomShortcut doomed = std::get<CustomShortcut>(store->addShortcut("Doomed", "rm -i x", std::nullopt));
    const CustomShortcut kept = std::get<CustomShortcut>(store->addShortcut("Kept", "ls", std::nullopt));
    ASSERT_TRUE(store->updatePinnedSlot(0, PinnedShortcut::custom(doomed.id)));
    ASSERT_TRUE(store->updatePinnedSlot(1, PinnedShortcut::custom(kept.id)));
    // One call has to change both places, the file and the defaults; otherwise a pin would point
    // at a shortcut that no longer exists.
    store->deleteShortcut(doomed.id);
    EXPECT_EQ(store->shortcuts(), QList<CustomShortcut>{kept});
    // The kept shortcut moves from slot 1 to slot 0.
    EXPECT_EQ(store->pinned(), QList<PinnedShortcut>{PinnedShortcut::custom(kept.id)});
    auto reread = makeStore();
    EXPECT_EQ(reread->shortcuts(), QList<CustomShortcut>{kept});
    EXPECT_EQ(reread->pinned(), QList<PinnedShortcut>{PinnedShortcut::custom(kept.id)});
}

TEST_F(CustomShortcutStoreTest, ABadEntryIsSkippedButNeverDropsFromTheFile)
{
    // The good entry has no chord and still loads, as a chord is optional. The second fails
    // because its id is no UUID.
    writeFile(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Good","command":"ls"},
                  {"id":"not-a-uuid","name":"Bad","command":"pwd"}])");
    auto store = makeStore();
    ASSERT_EQ(store->shortcuts().size(), 1);
    EXPECT_EQ(store->shortcuts().front().name, "Good");
    ASSERT_FALSE(errorOf(store->addShortcut("New", "date", std::nullopt)));
    // The file is read as plain JSON because a store would skip the bad entry again. Saving writes
    // the usable shortcuts first and puts the entry it couldn't load after them, so Good, Bad
    // becomes Good, New, Bad.
    const QJsonArray written = QJsonDocument::fromJson(readFile()).array();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0]["name"].toString(), "Good");
    EXPECT_EQ(written[1]["name"].toString(), "New");
    EXPECT_EQ(written[2]["id"].toString(), "not-a-uuid");
}

TEST_F(CustomShortcutStoreTest, AFileThatIsNotAListIsSetAsideBeforeItIsReplaced)
{
    writeFile("{ this is not json");
    auto store = makeStore();
    EXPECT_TRUE(store->shortcuts().isEmpty());
    ASSERT_FALSE(errorOf(store->addShortcut("New", "date", std::nullopt)));
    // By the time the new list is on disk, the old bytes must be in this neighbouring file,
    // unchanged, so the user can still recover them.
    QFile aside(path() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ this is not json");
    EXPECT_EQ(QJsonDocument::fromJson(readFile()).array().size(), 1);
}

TEST_F(CustomShortcutStoreTest, AnUnreadableFileIsKeptAndNotOverwritten)
{
    // Permission bits don't stop root, so mode 0 would not make the file unreadable and the test
    // would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeFile(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Good","command":"ls"}])");
    // This must come before makeStore(), so that the store meets the file when it is already
    // unreadable.
    ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), 0), 0);
    auto store = makeStore();
    EXPECT_TRUE(store->shortcuts().isEmpty());
    // Adding reports success although the file stays untouched: the shortcut lives in memory only.
    ASSERT_FALSE(errorOf(store->addShortcut("New", "date", std::nullopt)));
    EXPECT_EQ(store->shortcuts().size(), 1);  // kept for this run
    // Gives the permission back so that readFile() can open the file; without it the result would
    // be empty and say nothing about the contents.
    ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), 0600), 0);
    EXPECT_TRUE(readFile().contains("Good"));
    EXPECT_FALSE(readFile().contains("New"));
}

} // namespace
