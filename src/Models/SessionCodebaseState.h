#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The codebase tree state of one session: selection, the row of the current directory, the
// folders being loaded and their errors. The store keeps one per session; a new one is empty.
// The codebase tree adds the loaded children and fills the state in.
//
// Main thread only.
class SessionCodebaseState final : public QObject {
    Q_OBJECT

public:
    explicit SessionCodebaseState(QObject* parent = nullptr);
    ~SessionCodebaseState() override;

    std::optional<QString> selectedRelativePath;
    std::optional<QString> currentDirectoryRelativePath;
    QSet<QString> loadingRelativePaths;
    QHash<QString, QString> errorByRelativePath;
    bool needsCodebaseRootReauthorization = false;

    // Back to the empty state.
    void clear();
    // Nothing selected, no current directory, nothing loading, no errors.
    bool isEmpty() const;
};
