#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files that ship with the application (shell scripts, JSON knowledge), found by name and
// extension.
//
// Search roots, in order: $QUILLORA_RESOURCES; <executable>/../share/quillora (an installed
// tree); <executable>/../resources; the source tree's resources/ folder (development builds).
// Within a root a subfolder, when given, is searched before the top level.
namespace Resources {

enum class Status {
    Found,
    Missing,     // in no search root
    Unreadable,  // found, but it cannot be read
};

struct Lookup {
    Status status = Status::Missing;
    QString path;   // set when found (also when unreadable)
    QString error;  // set when unreadable
};

// Finds "<name>.<extension>", in `subfolder` of each root first when one is given.
Lookup find(const QString& name, const QString& extension, const QString& subfolder = {});

// The path when the resource is found and readable, otherwise an empty string.
QString path(const QString& name, const QString& extension, const QString& subfolder = {});

struct Contents {
    Status status = Status::Missing;
    QByteArray bytes;
    QString path;
    QString error;
};

// Reads the whole resource.
Contents read(const QString& name, const QString& extension, const QString& subfolder = {});

// The search roots in order (existing folders only).
QStringList searchRoots();

} // namespace Resources
