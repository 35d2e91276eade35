#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Resources {

QStringList searchRoots()
{
    QStringList candidates;
    const QString override = qEnvironmentVariable("QUILLORA_RESOURCES");
    if (!override.isEmpty())
        candidates << override;
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << exeDir + QStringLiteral("/../share/quillora") << exeDir + QStringLiteral("/../resources");
    }
#ifdef QUILLORA_SOURCE_RESOURCES
    candidates << QStringLiteral(QUILLORA_SOURCE_RESOURCES);
#endif
    QStringList roots;
    for (const QString& candidate : candidates) {
        const QString clean = QDir::cleanPath(candidate);
        if (QFileInfo(clean).isDir() && !roots.contains(clean))
            roots << clean;
    }
    return roots;
}

Lookup find(const QString& name, const QString& extension, const QString& subfolder)
{
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    for (const QString& root : searchRoots()) {
        QStringList places;
        if (!subfolder.isEmpty())
            places << root + QLatin1Char('/') + subfolder + QLatin1Char('/') + fileName;
        places << root + QLatin1Char('/') + fileName;
        for (const QString& place : places) {
            const QFileInfo info(place);
            if (!info.exists() || info.isDir())
                continue;
            Lookup lookup;
            lookup.path = info.absoluteFilePath();
            QFile file(lookup.path);
            if (!file.open(QIODevice::ReadOnly)) {
                lookup.status = Status::Unreadable;
                lookup.error = file.errorString();
            } else {
                lookup.status = Status::Found;
            }
            return lookup;
        }
    }
    return {};
}

QString path(const QString& name, const QString& extension, const QString& subfolder)
{
    const Lookup lookup = find(name, extension, subfolder);
    return lookup.status == Status::Found ? lookup.path : QString();
}

Contents read(const QString& name, const QString& extension, const QString& subfolder)
{
    Contents contents;
    const Lookup lookup = find(name, extension, subfolder);
    contents.status = lookup.status;
    contents.path = lookup.path;
    contents.error = lookup.error;
    if (lookup.status != Status::Found)
        return contents;
    QFile file(lookup.path);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.status = Status::Unreadable;
        contents.error = file.errorString();
        return contents;
    }
    contents.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.status = Status::Unreadable;
        contents.error = file.errorString();
        contents.bytes.clear();
    }
    return contents;
}

} // namespace Resources
