#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bookmarks of folders the user granted, kept in the user defaults so the folders can be opened
// again at the next launch.
//
// On this platform a bookmark is the folder's path (PathFolderBookmarks); FakeFolderBookmarks
// stands in for tests that need a bookmark to fail, go stale or resolve somewhere else.
class FolderBookmarks {
public:
    struct Resolved {
        QString path;
        // The bookmark still resolves but should be made again (FolderBookmarks::create).
        bool isStale = false;
    };

    virtual ~FolderBookmarks() = default;

    // A bookmark of the folder at `path`; absent, with `error` set, when none can be made.
    virtual std::optional<QByteArray> create(const QString& path, QString* error = nullptr) = 0;

    // The folder a bookmark names; absent, with `error` set, when it no longer resolves.
    virtual std::optional<Resolved> resolve(const QByteArray& bookmark, QString* error = nullptr) = 0;

    // Opens the folder for use during this run; false when it cannot be entered.
    virtual bool startAccessing(const QString& path) = 0;

    // Gives up what startAccessing() opened.
    virtual void stopAccessing(const QString& path) = 0;

    // The process-wide real bookmarks (PathFolderBookmarks).
    static FolderBookmarks& standard();
};
