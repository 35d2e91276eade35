// Writes small tar.gz archives with chosen entries, hostile ones included, for tests of code
// that unpacks releases.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestArchive {

struct Entry {
    enum class Type { File, Folder, Symlink, Hardlink, Fifo };
    QString path;
    Type type = Type::File;
    QByteArray data;     // a file's bytes
    QString target;      // a link's target
    int mode = 0644;
};

bool writeTarGz(const QString& path, const QList<Entry>& entries);

} // namespace TestArchive
