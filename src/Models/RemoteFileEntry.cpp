#include "Models/RemoteFileEntry.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <vector>

QString RemoteFileEntry::kindName(Kind kind)
{
    switch (kind) {
    case Kind::directory:
        return QStringLiteral("directory");
    case Kind::file:
        return QStringLiteral("file");
    case Kind::executable:
        return QStringLiteral("executable");
    case Kind::directoryLink:
        return QStringLiteral("directoryLink");
    case Kind::link:
        return QStringLiteral("link");
    case Kind::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QString RemoteFileEntry::parent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QList<RemoteFileEntry> RemoteFileEntry::sorted(QList<RemoteFileEntry> entries)
{
    // One collator per thread, made once: building one loads the locale's collation rules.
    // Sort keys are computed once per name, so that the sort compares bytes, not strings
    // through the collator.
    // The C locale's collator compares code points and ignores every setting, so a session
    // started with LANG=C gets the root collation of English instead.
    thread_local const QCollator collator = [] {
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        made.setIgnorePunctuation(false);
        return made;
    }();

    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
        bool isDirectory;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.push_back({collator.sortKey(entries.at(i).name), i, entries.at(i).isDirectory()});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return a.key.compare(b.key) < 0;
    });
    QList<RemoteFileEntry> result;
    result.reserve(entries.size());
    for (const Keyed& k : keyed)
        result.append(std::move(entries[k.index]));
    return result;
}
