/*
 * Translates outcome words into kinds and back through one table, which also holds the label of
 * each kind. Other has no row, and exactly that sends word() and failureDescription() to the held
 * word.
 */
#include "Services/Remote/RemoteShellStatus.h"

#include <array>
#include <utility>

namespace {

struct Entry {
    RemoteShellStatus::Kind kind;
    const char* word;
    const char* description;
};

// The array size must equal the number of rows. A larger one adds zeroed rows whose null word
// equals the empty word, so fromWord("") would give Ok instead of Other. A kind without a row
// would show an empty word and label.
constexpr std::array<Entry, 11> entries = {{
    {RemoteShellStatus::Kind::Ok, "ok", "Done"},
    {RemoteShellStatus::Kind::Ready, "ready", "Done"},
    {RemoteShellStatus::Kind::Missing, "missing", "No longer exists"},
    {RemoteShellStatus::Kind::NotDirectory, "notdir", "Not a folder"},
    {RemoteShellStatus::Kind::Denied, "denied", "Permission denied"},
    {RemoteShellStatus::Kind::IsDirectory, "isdir", "Is a folder"},
    {RemoteShellStatus::Kind::NotFile, "notfile", "Not a regular file"},
    {RemoteShellStatus::Kind::Failed, "failed", "The transfer failed"},
    {RemoteShellStatus::Kind::Corrupt, "corrupt", "The transfer was incomplete"},
    {RemoteShellStatus::Kind::Cancelled, "cancelled", "Cancelled"},
    {RemoteShellStatus::Kind::Unsupported, "unsupported", "Not supported by this shell"},
}};

const Entry* entryFor(RemoteShellStatus::Kind kind)
{
    for (const Entry& entry : entries) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Leaves the held word empty, so an Other status that should carry its word has to come from
// other().
RemoteShellStatus::RemoteShellStatus(Kind kind)
    : m_kind(kind)
{
}

RemoteShellStatus RemoteShellStatus::fromWord(const QString& word)
{
    for (const Entry& entry : entries) {
        if (word == QLatin1String(entry.word))
            return RemoteShellStatus(entry.kind);
    }
    return other(word);
}

RemoteShellStatus RemoteShellStatus::other(const QString& word)
{
    RemoteShellStatus status(Kind::Other);
    status.m_word = word;
    return status;
}

QString RemoteShellStatus::word() const
{
    if (const Entry* entry = entryFor(m_kind))
        return QString::fromLatin1(entry->word);
    return m_word;
}

QString RemoteShellStatus::failureDescription() const
{
    if (const Entry* entry = entryFor(m_kind))
        return QString::fromLatin1(entry->description);
    return m_word;
}
