/*
 * Holds the tree state of one session and signals its changes. Each mutator first compares with
 * what is stored and returns silently when nothing would change; otherwise it stores the new value
 * and then emits, so a directly connected slot already reads the new state. The per-level signals
 * carry no path, so a receiver has to look up the level itself.
 */
#include "Models/SessionCodebaseState.h"

SessionCodebaseState::SessionCodebaseState(QObject* parent)
    : QObject(parent)
{
}

SessionCodebaseState::~SessionCodebaseState() = default;

void SessionCodebaseState::setSelectedRelativePath(const std::optional<QString>& path)
{
    if (m_selectedRelativePath == path)
        return;
    // An absent path and an empty one compare as different, so going from no selection to ""
    // counts as a change.
    m_selectedRelativePath = path;
    Q_EMIT selectedRelativePathChanged();
}

void SessionCodebaseState::setCurrentDirectoryRelativePath(const std::optional<QString>& path)
{
    if (m_currentDirectoryRelativePath == path)
        return;
    m_currentDirectoryRelativePath = path;
    Q_EMIT currentDirectoryRelativePathChanged();
}

void SessionCodebaseState::insertLoading(const QString& relativePath)
{
    if (m_loadingRelativePaths.contains(relativePath))
        return;
    m_loadingRelativePaths.insert(relativePath);
    Q_EMIT loadingRelativePathsChanged();
}

void SessionCodebaseState::removeLoading(const QString& relativePath)
{
    // remove() returns true only if the path was in the set, so finishing a level twice emits
    // once.
    if (m_loadingRelativePaths.remove(relativePath))
        Q_EMIT loadingRelativePathsChanged();
}

std::optional<QString> SessionCodebaseState::error(const QString& relativePath) const
{
    const auto found = m_errorByRelativePath.constFind(relativePath);
    if (found == m_errorByRelativePath.constEnd())
        return std::nullopt;
    return *found;
}

void SessionCodebaseState::setError(const QString& relativePath, const QString& text)
{
    const auto found = m_errorByRelativePath.constFind(relativePath);
    // The same text for the same level is no change; a new text replaces the old one, as a level
    // holds one error at most.
    if (found != m_errorByRelativePath.constEnd() && *found == text)
        return;
    m_errorByRelativePath.insert(relativePath, text);
    Q_EMIT errorByRelativePathChanged();
}

void SessionCodebaseState::removeError(const QString& relativePath)
{
    if (m_errorByRelativePath.remove(relativePath))
        Q_EMIT errorByRelativePathChanged();
}

void SessionCodebaseState::setNeedsCodebaseRootReauthorization(bool needs)
{
    if (m_needsReauthorization == needs)
        return;
    m_needsReauthorization = needs;
    Q_EMIT needsCodebaseRootReauthorizationChanged();
}

void SessionCodebaseState::setChildren(const QString& relativePath, const QList<FileTreeNode>& nodes)
{
    const auto found = m_childrenByRelativePath.constFind(relativePath);
    // The key has to be looked up, not just the value: an empty list for a level not yet loaded
    // must still be stored and announced, because the key's presence is what marks it loaded.
    if (found != m_childrenByRelativePath.constEnd() && *found == nodes)
        return;
    m_childrenByRelativePath.insert(relativePath, nodes);
    Q_EMIT childrenByRelativePathChanged();
}

void SessionCodebaseState::removeChildren(const QString& relativePath)
{
    if (m_childrenByRelativePath.remove(relativePath))
        Q_EMIT childrenByRelativePathChanged();
}

bool SessionCodebaseState::isEmpty() const
{
    // The dirty levels count too, although changing them emits no signal.
    return !m_selectedRelativePath && !m_currentDirectoryRelativePath && m_loadingRelativePaths.isEmpty()
        && m_errorByRelativePath.isEmpty() && !m_needsReauthorization && m_childrenByRelativePath.isEmpty()
        && dirtyRelativePaths.isEmpty();
}
