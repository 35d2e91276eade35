#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

// One entry of a listed remote folder: its absolute path (its identity), its name in the
// folder and what it is.
struct RemoteFileEntry {
    enum class Kind { directory, file, executable, directoryLink, link, other };

    QString path;
    QString name;
    Kind kind = Kind::file;

    friend bool operator==(const RemoteFileEntry&, const RemoteFileEntry&) = default;

    // A folder, or a symbolic link to one: it can be opened in the tree.
    bool isDirectory() const { return kind == Kind::directory || kind == Kind::directoryLink; }
    // A file, an executable or a link to something that is not a folder: it can be downloaded.
    bool isTransferable() const { return kind == Kind::file || kind == Kind::executable || kind == Kind::link; }

    // "directory", "file", "executable", "directoryLink", "link" or "other".
    static QString kindName(Kind kind);

    // The parent folder of a remote path: "/" for "/", for a path one level below the root and
    // for a name without "/"; otherwise the part before the last "/".
    static QString parent(const QString& path);

    // Display order: folders (and links to folders) first, then the rest; within each group by
    // name, ignoring letter case and comparing runs of digits by value ("file9" before
    // "file10"). Stable: equal names keep their order.
    static QList<RemoteFileEntry> sorted(QList<RemoteFileEntry> entries);
};

inline size_t qHash(const RemoteFileEntry& entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.path, entry.name, static_cast<int>(entry.kind));
}
