#pragma once

#include <QString>
#include <QStringList>

struct DictationBackends;

// Loads the dictation module (DictationBackends) on first use. It is looked for only in fixed
// places relative to the executable: the executable's own folder (the build tree) and the
// library folder of an installed tree (lib/quillora beside bin/); never in the current folder
// or in a folder that the environment names. Main thread only.
class DictationBackendLoader final {
public:
    // The loader of the module in those places.
    static DictationBackendLoader& shared();
    // The paths the shared loader tries, in order: the module in `executableFolder`, then in
    // the installed library folder relative to it.
    static QStringList installedPaths(const QString& executableFolder);

    // Tries the existing one of `paths` first, in order.
    explicit DictationBackendLoader(QStringList paths);
    ~DictationBackendLoader();

    DictationBackendLoader(const DictationBackendLoader&) = delete;
    DictationBackendLoader& operator=(const DictationBackendLoader&) = delete;

    // The module's table, loaded by the first call. Null when the module is missing, does not
    // load, or is of another version; error() then says which, and later calls do not try again.
    // A loaded module stays loaded.
    const DictationBackends* backends();
    // Why backends() is null, in a sentence; empty before the first call and after a success.
    QString error() const { return m_error; }

private:
    QStringList m_paths;
    bool m_tried = false;
    const DictationBackends* m_backends = nullptr;
    QString m_error;
};
