#pragma once

#include <QString>

#include <optional>

// Where the application keeps its files.
//
//   applicationSupport()  ~/.local/share/Quillora      state files (sessions.json, history, ...)
//   caches()              ~/.cache/Quillora            local copies of remote files
//   configuration()       ~/.config/Quillora           the user defaults
//   downloads()           the XDG download folder
//   privateTemporary()    $XDG_RUNTIME_DIR/quillora, else ~/.cache/Quillora/tmp
//
// The XDG variables are honoured, so tests point them at a temporary home. A test can also
// redirect every folder below one root with ScopedOverride.
namespace AppPaths {

QString applicationSupport();
QString caches();
QString configuration();
QString downloads();

// A folder only this user can enter (mode 0700, owned by the user), created when missing,
// for what other systems would put in the shared temporary folder. `subfolder`, when given,
// is created inside it with the same checks. Absent, with `error` set, when the folder
// cannot be created or belongs to someone else or is reachable by others.
std::optional<QString> privateTemporary(const QString& subfolder = {}, QString* error = nullptr);

// Creates `path` (and missing parents) with mode 0700 and checks that the final folder is a
// real directory owned by this user with no access for group or others.
bool ensurePrivateFolder(const QString& path, QString* error = nullptr);

// Creates a new file with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600; returns its open file
// descriptor, or -1 with `error` set (an existing file or symlink is never opened).
int createPrivateFile(const QString& path, QString* error = nullptr);

// Redirects every folder above below `root` for the lifetime of the object (tests only).
class ScopedOverride {
public:
    explicit ScopedOverride(const QString& root);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    std::optional<QString> m_previous;
};

} // namespace AppPaths
