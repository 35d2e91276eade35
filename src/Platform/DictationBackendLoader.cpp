/*
 * Finds the dictation module among fixed paths, opens it and accepts its table only when the
 * version matches. The first backends() call does all the work and stores either the table or a
 * sentence for error(); later calls just return the stored result. A refused module is closed
 * again, while an accepted one stays open because the table and its functions live inside it.
 */
#include "Platform/DictationBackendLoader.h"

#include "Platform/DictationBackends.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcDictationModule, "Quillora.DictationBackendLoader")

DictationBackendLoader& DictationBackendLoader::shared()
{
    // The executable's folder comes from the kernel (/proc/self/exe), not from argv[0] or the
    // environment.
    static DictationBackendLoader loader(installedPaths(QCoreApplication::applicationDirPath()));
    return loader;
}

QStringList DictationBackendLoader::installedPaths(const QString& executableFolder)
{
    const QString file = QStringLiteral(QUILLORA_DICTATION_MODULE_FILE);
    const QDir folder(executableFolder);
    return {folder.filePath(file),
            QDir::cleanPath(folder.filePath(QStringLiteral(QUILLORA_DICTATION_MODULE_FOLDER) + u'/' + file))};
}

DictationBackendLoader::DictationBackendLoader(QStringList paths)
    : m_paths(std::move(paths))
{
}

// A loaded module is never unloaded: the objects it made may outlive the loader.
DictationBackendLoader::~DictationBackendLoader() = default;

const DictationBackends* DictationBackendLoader::backends()
{
    if (m_tried)
        return m_backends;
    // Set before the attempt, so that each failing return below is final as well.
    m_tried = true;
    // The first existing file is the only one opened: when it fails to load, the later paths are
    // not tried.
    const auto found = std::find_if(m_paths.cbegin(), m_paths.cend(), [](const QString& path) {
        return QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
    });
    if (found == m_paths.cend()) {
        QStringList folders;
        for (const QString& path : std::as_const(m_paths))
            folders.append(QFileInfo(path).absolutePath());
        // value(0) gives an empty string for an empty list of paths, where an index would be out
        // of range.
        m_error = QStringLiteral("%1 is not installed (looked for it in %2).")
                      .arg(QFileInfo(m_paths.value(0)).fileName(), folders.join(QStringLiteral(" and ")));
        qCWarning(lcDictationModule, "%s", qUtf8Printable(m_error));
        return nullptr;
    }
    const QString path = *found;
    // Every symbol is bound now, so that a library or symbol that is missing shows here as a
    // reason and not later as a crash.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so the pointer is fetched once and then tested.
        const char* reason = ::dlerror();
        m_error = QStringLiteral("%1 could not be loaded (%2).")
                      .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("no reason given"));
        qCWarning(lcDictationModule, "%s", qUtf8Printable(m_error));
        return nullptr;
    }
    const auto entry = reinterpret_cast<DictationBackends::EntryPoint>(::dlsym(handle, DictationBackends::entryPointName));
    // A missing symbol and an entry point that returns null end in the same message below.
    const DictationBackends* backends = entry ? entry() : nullptr;
    if (!backends) {
        m_error = QStringLiteral("%1 is not a dictation module of Quillora.").arg(path);
    } else if (backends->version != DictationBackends::currentVersion) {
        // The version is compared before the table is handed out, because the other fields can
        // only be read when both sides agree on the layout.
        m_error = QStringLiteral("%1 belongs to another version of Quillora (its interface is %2, this one needs %3).")
                      .arg(path)
                      .arg(backends->version)
                      .arg(DictationBackends::currentVersion);
    } else {
        m_backends = backends;
        return m_backends;
    }
    // Both refusals arrive here with m_backends still null. The table lies in the module's memory,
    // so it must not be used after dlclose(); the message has already been copied into m_error.
    qCWarning(lcDictationModule, "%s", qUtf8Printable(m_error));
    ::dlclose(handle);
    return nullptr;
}
