#pragma once

#include "Models/FileTreeNode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// What one session's codebase tree holds while the program runs: the loaded levels, the levels
// being listed, their errors, the selected file, the row of the shell's current folder and
// whether a pinned folder must be granted again. The session store keeps one per session; a
// new one is empty. Replacing the object (SessionStore::resetCodebaseState) is how a tree is
// reset: a listing that finishes later writes into the object it started with, which nobody
// shows any more.
//
// Every level is keyed by its relative path ("" for the root level). A key present in
// childrenByRelativePath() means the level is loaded, even with no entries. A level stays in
// loadingRelativePaths() from the moment its listing is scheduled until its result is applied.
//
// Each property announces real changes only. Main thread only.
class SessionCodebaseState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> selectedRelativePath READ selectedRelativePath WRITE setSelectedRelativePath NOTIFY selectedRelativePathChanged)
    Q_PROPERTY(std::optional<QString> currentDirectoryRelativePath READ currentDirectoryRelativePath WRITE setCurrentDirectoryRelativePath NOTIFY currentDirectoryRelativePathChanged)
    Q_PROPERTY(QSet<QString> loadingRelativePaths READ loadingRelativePaths NOTIFY loadingRelativePathsChanged)
    Q_PROPERTY(bool needsCodebaseRootReauthorization READ needsCodebaseRootReauthorization WRITE setNeedsCodebaseRootReauthorization NOTIFY needsCodebaseRootReauthorizationChanged)

public:
    static inline const QString loadFailedText = QStringLiteral("Unable to load folder");

    explicit SessionCodebaseState(QObject* parent = nullptr);
    ~SessionCodebaseState() override;

    // The file row the user selected (folders are never selected).
    std::optional<QString> selectedRelativePath() const { return m_selectedRelativePath; }
    void setSelectedRelativePath(const std::optional<QString>& path);

    // The shell's working folder below the tree root ("" for the root itself); absent when it
    // lies outside the tree, the root does not resolve or the session is remote.
    std::optional<QString> currentDirectoryRelativePath() const { return m_currentDirectoryRelativePath; }
    void setCurrentDirectoryRelativePath(const std::optional<QString>& path);

    QSet<QString> loadingRelativePaths() const { return m_loadingRelativePaths; }
    bool isLoading(const QString& relativePath) const { return m_loadingRelativePaths.contains(relativePath); }
    void insertLoading(const QString& relativePath);
    void removeLoading(const QString& relativePath);

    // Error text of a level whose last listing failed ("Unable to load folder").
    QHash<QString, QString> errorByRelativePath() const { return m_errorByRelativePath; }
    std::optional<QString> error(const QString& relativePath) const;
    void setError(const QString& relativePath, const QString& text);
    void removeError(const QString& relativePath);

    bool needsCodebaseRootReauthorization() const { return m_needsReauthorization; }
    void setNeedsCodebaseRootReauthorization(bool needs);

    QHash<QString, QList<FileTreeNode>> childrenByRelativePath() const { return m_childrenByRelativePath; }
    bool isLoaded(const QString& relativePath) const { return m_childrenByRelativePath.contains(relativePath); }
    // The level's entries; empty when it is not loaded.
    QList<FileTreeNode> children(const QString& relativePath) const { return m_childrenByRelativePath.value(relativePath); }
    void setChildren(const QString& relativePath, const QList<FileTreeNode>& nodes);
    void removeChildren(const QString& relativePath);

    // Levels that changed on disk while their listing ran: listed again once the running
    // result has landed, so a change is never lost behind an older listing. Not shown.
    QSet<QString> dirtyRelativePaths;

    // Nothing selected, no current folder, nothing loading or loaded, no errors, no flag.
    bool isEmpty() const;

Q_SIGNALS:
    void selectedRelativePathChanged();
    void currentDirectoryRelativePathChanged();
    void loadingRelativePathsChanged();
    void errorByRelativePathChanged();
    void needsCodebaseRootReauthorizationChanged();
    void childrenByRelativePathChanged();

private:
    std::optional<QString> m_selectedRelativePath;
    std::optional<QString> m_currentDirectoryRelativePath;
    QSet<QString> m_loadingRelativePaths;
    QHash<QString, QString> m_errorByRelativePath;
    bool m_needsReauthorization = false;
    QHash<QString, QList<FileTreeNode>> m_childrenByRelativePath;
};
