#include "Services/GitService.h"

#include "Platform/Clock.h"
#include "Services/SandboxFolderAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <map>

// One child process and its watchdog.
struct GitService::Run {
    quint64 request = 0;
    QProcess* process = nullptr;
    std::unique_ptr<ClockTimer> watchdog;
    bool timedOut = false;
    bool finished = false;
};

namespace {

std::optional<QString> decodedUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

GitService::GitService(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? clock : &Clock::system())
{
}

GitService::~GitService()
{
    // Running children are QObject children of this service: destroying them ends them.
    for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

QStringList GitService::arguments()
{
    return {QStringLiteral("--no-pager"), QStringLiteral("log"), QStringLiteral("--no-show-signature"),
            QStringLiteral("--format=%H|%an|%ae|%ad|%s"), QStringLiteral("--date=relative"), QStringLiteral("-n"),
            QString::number(commitLimit)};
}

QProcessEnvironment GitService::environment(const QProcessEnvironment& base, const QString& home)
{
    QProcessEnvironment result;
    for (const QString& key : base.keys()) {
        if (!key.startsWith(QStringLiteral("GIT_")))
            result.insert(key, base.value(key));
    }
    result.insert(QStringLiteral("HOME"), home);
    result.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // The folder may be any repository, a downloaded one included. In a partial clone a
    // commit that is not there yet makes git fetch it from the remote the repository's own
    // configuration names, and that fetch runs what the configuration says (core.sshCommand,
    // an ext:: URL, remote.<name>.uploadpack). Reading history fetches nothing: a missing
    // commit ends the run with git's error instead.
    result.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
    return result;
}

void GitService::showCommits(const QString& folderPath)
{
    const QString name = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    if (m_repoName != name) {
        m_repoName = name;
        Q_EMIT repoNameChanged();
    }
    if (m_activeRepoPath != folderPath) {
        m_activeRepoPath = folderPath;
        Q_EMIT activeRepoPathChanged();
    }

    const quint64 request = ++m_latestRequest;
    setFetching(true);
    setCommits({});
    setError(std::nullopt);

    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty()) {
        finish(request, {}, QStringLiteral("git was not found."));
        return;
    }

    auto run = std::make_shared<Run>();
    run->request = request;
    run->process = new QProcess(this);
    QProcess* process = run->process;
    process->setProgram(git);
    process->setArguments(arguments());
    process->setWorkingDirectory(folderPath);
    process->setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment(),
                                               SandboxFolderAccess::effectiveHomeDirectory()));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);

    run->watchdog = m_clock->createTimer();
    run->watchdog->setSingleShot(true);
    run->watchdog->setCallback([run = run.get()] {
        if (run->finished || run->process->state() == QProcess::NotRunning)
            return;
        run->timedOut = true;
        run->process->terminate();
    });

    const auto done = [this, run](std::optional<QString> launchError) {
        if (run->finished)
            return;
        run->finished = true;
        // The watchdog's callback holds the run: dropping the timer breaks that cycle.
        run->watchdog.reset();
        QProcess* process = run->process;
        QList<GitCommit> commits;
        std::optional<QString> error;
        if (launchError) {
            error = *launchError;
        } else if (run->timedOut) {
            error = timedOutText;
        } else {
            // git's status: its exit code, or the number of the signal that ended it. Only 15
            // (SIGTERM, what the watchdog sends) reads as a time-out; a crash is a failure.
            const int status = process->exitCode();
            if (status == 15) {
                error = timedOutText;
            } else if (status != 0) {
                const QString stderrText = decodedUtf8(process->readAllStandardError()).value_or(QString()).trimmed();
                error = QStringLiteral("git log failed with status %1").arg(status);
                if (!stderrText.isEmpty())
                    *error += QStringLiteral(": ") + stderrText;
            } else if (const auto output = decodedUtf8(process->readAllStandardOutput())) {
                commits = parseGitLogOutput(*output);
            } else {
                error = parseFailedText;
            }
        }
        process->deleteLater();
        finish(run->request, commits, error);
    };
    connect(process, &QProcess::finished, this, [done] { done(std::nullopt); });
    connect(process, &QProcess::errorOccurred, this, [done, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(process->errorString());
    });
    process->start();
    if (!run->finished)
        run->watchdog->start(timeout);
}

void GitService::finish(quint64 request, const QList<GitCommit>& commits, const std::optional<QString>& error)
{
    // Only the latest request speaks; an earlier one that ends late is dropped.
    if (request != m_latestRequest)
        return;
    setCommits(commits);
    setError(error);
    setFetching(false);
}

void GitService::setCommits(const QList<GitCommit>& commits)
{
    if (m_commits == commits)
        return;
    m_commits = commits;
    Q_EMIT commitsChanged();
}

void GitService::setFetching(bool fetching)
{
    if (m_isFetching == fetching)
        return;
    m_isFetching = fetching;
    Q_EMIT isFetchingChanged();
}

void GitService::setError(const std::optional<QString>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QList<GitCommit> GitService::parseGitLogOutput(const QString& output)
{
    QList<GitCommit> commits;
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QStringList pieces;
        qsizetype start = 0;
        for (int field = 0; field < 4; ++field) {
            const qsizetype bar = line.indexOf(QLatin1Char('|'), start);
            if (bar < 0)
                break;
            pieces.append(line.mid(start, bar - start));
            start = bar + 1;
        }
        if (pieces.size() < 4)
            continue;
        pieces.append(line.mid(start));
        GitCommit commit;
        commit.fullHash = pieces.at(0);
        commit.shortHash = commit.fullHash.left(7);
        commit.author = pieces.at(1);
        commit.email = pieces.at(2);
        commit.date = pieces.at(3);
        commit.message = pieces.at(4);
        commits.append(commit);
    }
    return commits;
}
