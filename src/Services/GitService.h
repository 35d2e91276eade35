#pragma once

#include "Models/GitCommit.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QProcess;

// The last 50 commits of the git repository that holds a folder, for the history popover of a
// codebase tree. One service belongs to each tree panel; all its git buttons share it.
//
// showCommits() runs
//     git --no-pager log --no-show-signature --format=%H|%an|%ae|%ad|%s --date=relative -n 50
// in the folder, as a child process that never blocks the main thread: git is the first "git"
// on PATH, its input is /dev/null, its environment is the application's with HOME set to the
// effective home, every GIT_* variable removed (a GIT_DIR, GIT_EXTERNAL_DIFF or GIT_PAGER
// left in the environment would change what runs), GIT_TERMINAL_PROMPT=0, so it can never
// wait for a password, and GIT_NO_LAZY_FETCH=1, so a partial clone never fetches a missing
// commit through a transport its own configuration chose. A run still going after 5 s is
// ended ("git log timed out"); so is a run that git ends with status 15 (SIGTERM). Any other
// status, the number of a signal that killed git included, is reported as a failure.
//
// Each run has a request number; only the latest request's result is applied, so a slow run
// for an earlier folder cannot overwrite the history of the folder asked for last.
//
// An author name or e-mail address holding "|" shifts the later fields of its line (git's
// format has no escaping); the subject is always the rest of the line, "|" included.
//
// Main thread only; the time-out runs on the given Clock.
class GitService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<GitCommit> commits READ commits NOTIFY commitsChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString repoName READ repoName NOTIFY repoNameChanged)
    Q_PROPERTY(std::optional<QString> activeRepoPath READ activeRepoPath NOTIFY activeRepoPathChanged)

public:
    static constexpr std::chrono::milliseconds timeout{5000};
    static constexpr int commitLimit = 50;
    static inline const QString timedOutText = QStringLiteral("git log timed out");
    static inline const QString parseFailedText = QStringLiteral("Failed to parse git log output");

    explicit GitService(Clock* clock = nullptr, QObject* parent = nullptr);
    ~GitService() override;

    QList<GitCommit> commits() const { return m_commits; }
    bool isFetching() const { return m_isFetching; }
    std::optional<QString> error() const { return m_error; }
    QString repoName() const { return m_repoName; }
    std::optional<QString> activeRepoPath() const { return m_activeRepoPath; }

    // Names the folder and starts fetching its history.
    void showCommits(const QString& folderPath);

    // The arguments after "git".
    static QStringList arguments();
    // The environment git runs with, made from `base`.
    static QProcessEnvironment environment(const QProcessEnvironment& base, const QString& home);
    // git's output as commits, in order; lines with fewer than five fields are skipped.
    static QList<GitCommit> parseGitLogOutput(const QString& output);

    // The number of the latest request (tests).
    quint64 latestRequest() const { return m_latestRequest; }

Q_SIGNALS:
    void commitsChanged();
    void isFetchingChanged();
    void errorChanged();
    void repoNameChanged();
    void activeRepoPathChanged();

private:
    struct Run;
    void finish(quint64 request, const QList<GitCommit>& commits, const std::optional<QString>& error);
    void setCommits(const QList<GitCommit>& commits);
    void setFetching(bool fetching);
    void setError(const std::optional<QString>& error);

    Clock* m_clock;
    QList<GitCommit> m_commits;
    bool m_isFetching = false;
    std::optional<QString> m_error;
    QString m_repoName;
    std::optional<QString> m_activeRepoPath;
    quint64 m_latestRequest = 0;
};
