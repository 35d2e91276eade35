#pragma once

#include "Platform/Resources.h"

#include <QByteArray>
#include <QString>

// Small stand-ins for the shipped knowledge files, for the command-assistance tests.
namespace CommandSearchFixtures {

// A resource that was found and read with these bytes.
inline Resources::Contents found(const QByteArray& bytes)
{
    Resources::Contents contents;
    contents.status = Resources::Status::Found;
    contents.bytes = bytes;
    contents.path = QStringLiteral("/fixture.json");
    return contents;
}

inline Resources::Contents missing()
{
    return {};
}

inline Resources::Contents unreadable()
{
    Resources::Contents contents;
    contents.status = Resources::Status::Unreadable;
    contents.path = QStringLiteral("/fixture.json");
    contents.error = QStringLiteral("Permission denied");
    return contents;
}

// {"commands": [<entries>]}
inline Resources::Contents commands(const char* entries)
{
    return found(QByteArray("{\"commands\": [") + entries + "]}");
}

// {"version": 1, "recipes": [<entries>]}
inline Resources::Contents recipes(const char* entries)
{
    return found(QByteArray("{\"version\": 1, \"recipes\": [") + entries + "]}");
}

// {"version": 1, "vocabulary": {<entries>}}
inline Resources::Contents vocabulary(const char* entries)
{
    return found(QByteArray("{\"version\": 1, \"vocabulary\": {") + entries + "}}");
}

} // namespace CommandSearchFixtures
