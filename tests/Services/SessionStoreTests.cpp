#include "FakeRemoteSessionCoordinator.h"
#include "FakeTerminalController.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"
#include "Models/ShortcutAction.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/AutocompleteEngine.h"
#include "Services/NGramModel.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionCommandRecorder.h"
#include "Services/SessionPersistence.h"
#include "Services/SessionQuitGuard.h"
#include "Services/SessionStore.h"
#include "support/LogCapture.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <cstring>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

int exitCode(int code)
{
    return code << 8;
}

// Runs the work the store posted to the main queue (the automatic close after a clean exit).
void runPostedWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class SessionStoreTest : public ::testing::Test {
protected:
    SessionStoreTest()
        : m_support(m_root.filePath(QStringLiteral("Quillora")))
    {
        m_defaults.setBool(QString::fromLatin1(SessionStore::autoRenameDefaultsKey), true);
    }

    SessionStore::Options options()
    {
        SessionStore::Options options = storeTestOptions(m_support, m_clock, m_defaults, m_ssh);
        options.bootstrapConfigurationProvider = [this](const QString&) { return m_configuration; };
        options.foregroundJobResolver = [this](int fd, pid_t) -> std::optional<SessionForegroundJob> {
            if (!m_jobs.contains(fd))
                return std::nullopt;
            return SessionForegroundJob{static_cast<pid_t>(fd + 1), m_jobs.value(fd)};
        };
        options.topicAnalyzer = [this](const QStringList& commands, const QString&) {
            m_analysedCommands = commands;
            return SessionTopic{m_headline, {}, static_cast<int>(commands.size()), m_clock.now()};
        };
        options.snapshotWriter = [this](const SessionPersistenceSnapshot& snapshot, const QString& path) {
            ++m_writes;
            return SessionPersistence::save(snapshot, path);
        };
        options.isLowPowerModeEnabled = [this] { return m_lowPower; };
        return options;
    }

    SessionStore& start()
    {
        m_store = std::make_unique<SessionStore>(options());
        return *m_store;
    }

    // Quits and starts again over the same support folder.
    SessionStore& relaunch()
    {
        m_store.reset();
        return start();
    }

    SessionStore& store() { return *m_store; }

    FakeTerminalController& controllerOf(const TerminalSession* session)
    {
        return *static_cast<FakeTerminalController*>(store().controller(session->id()));
    }

    FakeRemoteSessionCoordinator& coordinatorOf(const TerminalSession* session)
    {
        return *static_cast<FakeRemoteSessionCoordinator*>(store().remoteCoordinator(session->id()));
    }

    QStringList names() const
    {
        QStringList result;
        for (const TerminalSession* session : m_store->sessions())
            result.append(session->name());
        return result;
    }

    QString sessionsFile() const { return QDir(m_support).filePath(QStringLiteral("sessions.json")); }

    QJsonObject savedFile()
    {
        store().waitForPendingWrites();
        return QJsonDocument::fromJson(readAll(sessionsFile())).object();
    }

    void markJob(const TerminalSession* session, const QString& name) { m_jobs.insert(controllerOf(session).terminalFileDescriptor(), name); }

    QTemporaryDir m_root;
    QString m_support;
    ManualClock m_clock;
    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    SSHPreferences m_ssh{m_defaults};
    std::optional<TerminalBootstrapConfiguration> m_configuration;
    QHash<int, QString> m_jobs;  // job name by terminal descriptor
    QString m_headline;
    QStringList m_analysedCommands;
    std::atomic<int> m_writes{0};
    bool m_lowPower = false;
    std::unique_ptr<SessionStore> m_store;
};

// Start-up and the session list file.

TEST_F(SessionStoreTest, FirstStartOpensTerminalOneInHomeAndWritesTheList)
{
    start();
    const QString home = SandboxFolderAccess::effectiveHomeDirectory();
    ASSERT_EQ(store().sessions().size(), 1);
    TerminalSession* first = store().sessions().first();
    EXPECT_EQ(first->name(), QStringLiteral("Terminal 1"));
    EXPECT_EQ(first->currentDirectory(), home);
    EXPECT_EQ(store().selectedSessionID(), first->id());
    EXPECT_EQ(controllerOf(first).startedDirectories, QStringList{home});
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(first->activityState(), SessionActivityState::Active);

    // Written at once.
    EXPECT_EQ(m_writes, 1);
    const QString id = first->id().toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject saved = savedFile();
    EXPECT_EQ(saved.value(QStringLiteral("selectedSessionID")).toString(), id);
    const QJsonArray records = saved.value(QStringLiteral("sessions")).toArray();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject expected{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), QStringLiteral("Terminal 1")},
        {QStringLiteral("currentDirectoryPath"), home},
        {QStringLiteral("sortIndex"), 0},
        {QStringLiteral("prefersCodebaseExpanded"), true},
        {QStringLiteral("expandedCodebaseRelativePaths"), QJsonArray()},
        {QStringLiteral("nameLockedByUser"), false},
    };
    EXPECT_EQ(records.first().toObject(), expected);
}

TEST_F(SessionStoreTest, RestartRestoresNamesFoldersLocksAndSelection)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("work/project")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("gone")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("link"))));

    start();
    TerminalSession* first = store().sessions().first();
    TerminalSession* second = store().createSession(QStringLiteral("build"), root.filePath(QStringLiteral("link/project")));
    TerminalSession* third = store().createSession(std::nullopt, root.filePath(QStringLiteral("gone")));
    store().setNameLock(second->id(), true);
    store().renameSession(first->id(), QStringLiteral("  notes  "));
    store().selectSession(second->id());
    const QList<QUuid> ids{first->id(), second->id(), third->id()};
    ASSERT_TRUE(root.rmdir(QStringLiteral("gone")));
    m_clock.advance(1s);  // the debounced save of the selection

    m_store.reset();
    m_writes = 0;
    start();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("notes"), QStringLiteral("build"), QStringLiteral("Terminal 2")}));
    QList<QUuid> restoredIds;
    for (const TerminalSession* session : store().sessions())
        restoredIds.append(session->id());
    EXPECT_EQ(restoredIds, ids);
    EXPECT_EQ(store().selectedSessionID(), ids.at(1));

    const QList<TerminalSession*> sessions = store().sessions();
    EXPECT_FALSE(sessions.at(0)->nameLockedByUser());
    EXPECT_TRUE(sessions.at(1)->nameLockedByUser());
    // A folder reached through a link comes back at its canonical path; a deleted one as home.
    const QString canonicalProject = QFileInfo(root.filePath(QStringLiteral("work/project"))).canonicalFilePath();
    EXPECT_EQ(sessions.at(1)->currentDirectory(), canonicalProject);
    EXPECT_EQ(sessions.at(2)->currentDirectory(), SandboxFolderAccess::effectiveHomeDirectory());
    // Each restored session's shell starts in its folder.
    EXPECT_EQ(controllerOf(sessions.at(1)).startedDirectories, QStringList{canonicalProject});
    for (TerminalSession* session : sessions)
        EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(m_writes, 0) << "restoring writes nothing";
}

TEST_F(SessionStoreTest, StoredSelectionMustNameARestoredSession)
{
    ASSERT_TRUE(QDir().mkpath(m_support));
    const QByteArray records = R"([{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/", "sortIndex": 1},
                                   {"id": "0F3C2D1E-4B5A-4C6D-8E7F-9A0B1C2D3E4F", "name": "b", "currentDirectoryPath": "/", "sortIndex": 0}])";
    writeFile(sessionsFile(), R"({"selectedSessionID": "11111111-2222-3333-4444-555555555555", "sessions": )" + records + "}");
    start();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(store().selectedSessionID(), store().sessions().first()->id());

    writeFile(sessionsFile(), R"({"sessions": []})");
    relaunch();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Terminal 1")}) << "an empty list starts like a first launch";
}

TEST_F(SessionStoreTest, CorruptFileIsMovedAsideUnderAFreeNameAndAFreshListStarts)
{
    ASSERT_TRUE(QDir().mkpath(m_support));
    const QString stamped = sessionsFile() + QStringLiteral(".corrupt-2026-01-01T12-00-00Z");
    writeFile(sessionsFile(), R"({"sessions": [{"id": "not a uuid", "name": "a", "currentDirectoryPath": "/", "sortIndex": 0}]})");
    writeFile(stamped, "older");
    writeFile(stamped + QStringLiteral("-1"), "older still");

    LogCapture log;
    start();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Terminal 1")});
    EXPECT_EQ(readAll(stamped), QByteArray("older"));
    EXPECT_EQ(readAll(stamped + QStringLiteral("-1")), QByteArray("older still"));
    EXPECT_TRUE(readAll(stamped + QStringLiteral("-2")).contains("not a uuid"));
    EXPECT_TRUE(log.contains(QStringLiteral("Quarantined corrupt sessions file to")));
    EXPECT_FALSE(store().isSavingSuspended());
    EXPECT_EQ(savedFile().value(QStringLiteral("sessions")).toArray().size(), 1);
}

TEST_F(SessionStoreTest, UnreadableFileIsNeverOverwrittenDuringTheRun)
{
    // A folder in the file's place cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(sessionsFile()));
    start();
    EXPECT_TRUE(store().isSavingSuspended());
    store().createSession();
    store().renameSession(store().sessions().first()->id(), QStringLiteral("renamed"));
    store().selectSessionAt(1);
    m_clock.advance(1s);
    store().persistSessions();
    store().waitForPendingWrites();
    EXPECT_EQ(m_writes, 0);
    EXPECT_TRUE(QFileInfo(sessionsFile()).isDir());

    if (::getuid() == 0)
        return;  // root reads files whatever their mode
    m_store.reset();
    ASSERT_TRUE(QDir(sessionsFile()).removeRecursively());
    writeFile(sessionsFile(), R"({"sessions": []})");
    ASSERT_TRUE(QFile::setPermissions(sessionsFile(), QFileDevice::Permissions()));
    start();
    store().persistSessions();
    ASSERT_TRUE(QFile::setPermissions(sessionsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readAll(sessionsFile()), QByteArray(R"({"sessions": []})"));
}

TEST_F(SessionStoreTest, PreparesTheShellIntegrationBeforeShellsStart)
{
    const QDir support(m_support);
    m_configuration = TerminalBootstrapConfiguration{support.filePath(QStringLiteral("history/zsh_history")),
                                                     m_root.filePath(QStringLiteral("quillora_bootstrap.zsh")), QString(),
                                                     support.filePath(QStringLiteral("zsh-startup")),
                                                     TerminalBootstrapConfiguration::makeNonce()};
    ASSERT_TRUE(QDir().mkpath(m_support));
    writeFile(support.filePath(QStringLiteral("history.txt")), "legacy\n");

    start();
    // The five start-up files, and the flag that keeps the shells' grey suggestion off while the
    // suggestion panel is on.
    EXPECT_EQ(QDir(support.filePath(QStringLiteral("zsh-startup"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".zlogin", ".zlogout", ".zprofile", ".zshenv", ".zshrc", "suggestion-panel-on"}));
    EXPECT_TRUE(AutocompleteEngine::shared().isEnabled());
    EXPECT_EQ(readAll(support.filePath(QStringLiteral("history/zsh_history"))), QByteArray("legacy\n"));
    EXPECT_EQ(controllerOf(store().sessions().first()).bootstrapConfiguration, m_configuration)
        << "every shell of the run gets the same configuration";

    // A failing step is logged and start-up goes on.
    ASSERT_TRUE(QDir(support.filePath(QStringLiteral("zsh-startup"))).removeRecursively());
    writeFile(support.filePath(QStringLiteral("zsh-startup")), "a file in the folder's place");
    LogCapture log;
    relaunch();
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to prepare app support storage: ")));
    EXPECT_EQ(store().sessions().size(), 1);
    EXPECT_TRUE(store().sessions().first()->isRunning());
}

TEST_F(SessionStoreTest, FontSizeIsClampedAndSshHostsComeFromTheSupportFolder)
{
    const struct {
        std::optional<qreal> given;
        qreal expected;
    } cases[] = {{8, 10}, {40, 30}, {std::nullopt, 13}, {17, 17}};
    for (const auto& c : cases) {
        SessionStore::Options options = this->options();
        options.terminalFontSize = c.given;
        SessionStore store(options);
        EXPECT_EQ(store.terminalFontSize(), c.expected);
        EXPECT_EQ(static_cast<FakeTerminalController*>(store.controller(store.sessions().first()->id()))->terminalFontSize(), c.expected);
        EXPECT_EQ(store.hostDirectory()->configPath(), QDir(m_support).filePath(QStringLiteral("ssh_config")));
    }
}

// Creating, selecting, closing.

TEST_F(SessionStoreTest, NewSessionsTakeTheSmallestFreeNumber)
{
    start();
    store().createSession();  // Terminal 2
    store().createSession();  // Terminal 3
    store().renameSession(store().sessions().at(0)->id(), QStringLiteral("terminal 1"));
    store().closeSession(store().sessions().at(1)->id());
    EXPECT_EQ(store().nextDefaultSessionName(), QStringLiteral("Terminal 1"));
    store().createSession();
    EXPECT_EQ(store().createSession()->name(), QStringLiteral("Terminal 2"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("terminal 1"), QStringLiteral("Terminal 3"), QStringLiteral("Terminal 1"),
                                    QStringLiteral("Terminal 2")}));
}

TEST_F(SessionStoreTest, ClosingSelectsTheNeighbourAndNeverLeavesTheListEmpty)
{
    start();
    store().createSession();
    store().createSession();
    const QList<TerminalSession*> s = store().sessions();
    const pid_t secondShell = controllerOf(s.at(1)).pid;

    store().selectSession(s.at(1)->id());
    store().closeSession(s.at(1)->id());
    EXPECT_TRUE(FakeTerminalController::terminatedShells.contains(secondShell));
    EXPECT_EQ(store().selectedSessionID(), s.at(2)->id()) << "the session that followed";
    EXPECT_EQ(store().controller(s.at(1)->id()), nullptr);

    store().closeSession(s.at(0)->id());
    EXPECT_EQ(store().selectedSessionID(), s.at(2)->id()) << "closing another session keeps the selection";

    const int writesBefore = m_writes;
    store().closeSession(s.at(2)->id());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Terminal 1")});
    EXPECT_EQ(store().selectedSessionID(), store().sessions().first()->id());
    EXPECT_EQ(m_writes - writesBefore, 2) << "the new session's save and the close's";

    store().closeSession(QUuid::createUuid());
    EXPECT_EQ(store().sessions().size(), 1);
}

TEST_F(SessionStoreTest, SelectionByIndexAndCyclingWrap)
{
    start();
    store().createSession();
    store().createSession();
    const QList<TerminalSession*> s = store().sessions();
    store().selectSessionAt(0);
    store().cycleSelection(-1);
    EXPECT_EQ(store().selectedSessionID(), s.at(2)->id());
    store().cycleSelection(4);
    EXPECT_EQ(store().selectedSessionID(), s.at(0)->id());
    store().selectSessionAt(9);
    store().selectSessionAt(-1);
    EXPECT_EQ(store().selectedSessionID(), s.at(0)->id());
    EXPECT_EQ(store().selectedSession(), s.at(0));
    EXPECT_EQ(store().selectedSessionProcessID(), controllerOf(s.at(0)).pid);
}

TEST_F(SessionStoreTest, PublishedPropertiesAnnounceOnlyRealChanges)
{
    start();
    TerminalSession* first = store().sessions().first();
    QSignalSpy selection(&store(), &SessionStore::selectedSessionIDChanged);
    QSignalSpy sessions(&store(), &SessionStore::sessionsChanged);
    QSignalSpy pendingName(&store(), &SessionStore::pendingCloseJobNameChanged);
    QSignalSpy focus(&store(), &SessionStore::terminalFocusTokenChanged);
    store().selectSession(first->id());
    store().renameSession(first->id(), QStringLiteral("Terminal 1"));
    store().renameSession(first->id(), QStringLiteral("   "));
    store().cancelPendingClose();
    store().setShowingConnectSheet(false);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_EQ(pendingName.count(), 0);
    EXPECT_EQ(focus.count(), 0);
    EXPECT_EQ(m_writes, 1) << "only the first session's own save";
}

// The shell's exit.

TEST_F(SessionStoreTest, ExitRuleClosesCleanExitsAfterThreeSecondsAndKeepsTheRest)
{
    start();
    const struct {
        std::chrono::milliseconds uptime;
        std::optional<int> status;
        std::optional<QString> banner;  // absent: the session closes
    } cases[] = {
        {3s, 0, std::nullopt},
        {10s, 0, std::nullopt},
        {2900ms, 0, QStringLiteral("The shell exited.")},
        {1s, exitCode(3), QStringLiteral("The shell exited with code 3.")},
        {10s, exitCode(1), QStringLiteral("The shell exited with code 1.")},
        {10s, std::nullopt, QStringLiteral("The shell stopped unexpectedly.")},
        {10s, 9, QStringLiteral("The shell was stopped by signal 9 (") + QString::fromLocal8Bit(strsignal(9)) + QStringLiteral(").")},
    };
    for (const auto& c : cases) {
        TerminalSession* session = store().createSession();
        const QUuid id = session->id();
        session->setCurrentCommand(QStringLiteral("half typed"));
        m_clock.advance(c.uptime);
        controllerOf(session).exitShell(c.status);
        EXPECT_FALSE(session->isRunning());
        EXPECT_EQ(session->currentCommand(), QString());
        runPostedWork();
        if (c.banner) {
            ASSERT_NE(store().session(id), nullptr);
            ASSERT_TRUE(session->exitStatus().has_value());
            EXPECT_EQ(session->exitStatus()->summary(), *c.banner);
        } else {
            EXPECT_EQ(store().session(id), nullptr) << c.uptime.count();
        }
    }
}

TEST_F(SessionStoreTest, RestartStartsANewShellBelowTheOldOutput)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("project")));
    start();
    TerminalSession* session = store().createSession(std::nullopt, root.filePath(QStringLiteral("project")));
    FakeTerminalController& controller = controllerOf(session);
    store().restartSession(session->id());
    EXPECT_EQ(controller.startedDirectories.size(), 1) << "nothing while the shell runs";

    m_clock.advance(1s);
    controller.exitShell(exitCode(2));
    controller.tuiActive = true;
    ASSERT_TRUE(root.rmdir(QStringLiteral("project")));
    const QUuid token = store().terminalFocusToken();
    store().restartSession(session->id());

    const QString home = SandboxFolderAccess::effectiveHomeDirectory();
    EXPECT_EQ(controller.startedDirectories.last(), home);
    EXPECT_EQ(session->currentDirectory(), home);
    EXPECT_FALSE(session->exitStatus().has_value());
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->activityState(), SessionActivityState::Active);
    EXPECT_EQ(session->shellStartedAt(), m_clock.now());
    EXPECT_NE(store().terminalFocusToken(), token);
    EXPECT_TRUE(controller.fed.startsWith("\x1b[?1049l\x1b[0m"));
    EXPECT_TRUE(controller.fed.contains("\x1b[?2004l"));
    EXPECT_TRUE(controller.fed.endsWith("\r\n"));

    // Outside a full-screen program the alternate screen is left alone.
    controller.fed.clear();
    controller.tuiActive = false;
    controller.exitShell(exitCode(2));
    store().restartSession(session->id());
    EXPECT_FALSE(controller.fed.contains("1049"));
}

// Closing with a running job, and quitting.

TEST_F(SessionStoreTest, ClosingWhileAJobRunsWaitsForConfirmation)
{
    start();
    TerminalSession* busy = store().createSession();
    markJob(busy, QStringLiteral("sleep"));

    EXPECT_FALSE(store().requestCloseSession(busy->id()));
    EXPECT_EQ(store().pendingCloseSessionID(), busy->id());
    EXPECT_EQ(store().pendingCloseJobName(), QStringLiteral("sleep"));
    EXPECT_NE(store().session(busy->id()), nullptr);

    store().cancelPendingClose();
    EXPECT_FALSE(store().pendingCloseSessionID().has_value());

    // The job's end (here, the shell's) clears the pending close.
    EXPECT_FALSE(store().requestCloseSession(busy->id()));
    controllerOf(busy).exitShell(exitCode(1));
    EXPECT_FALSE(store().pendingCloseSessionID().has_value());
    EXPECT_FALSE(store().pendingCloseJobName().has_value());

    TerminalSession* other = store().createSession();
    markJob(other, QStringLiteral("vim"));
    EXPECT_FALSE(store().requestCloseSession(other->id()));
    const QUuid otherID = other->id();
    store().confirmPendingClose();
    EXPECT_EQ(store().session(otherID), nullptr);
    EXPECT_FALSE(store().pendingCloseSessionID().has_value());

    // An idle prompt closes at once.
    EXPECT_TRUE(store().requestCloseSession(store().sessions().first()->id()));
}

TEST_F(SessionStoreTest, QuitGuardWordsTheRunningJobsOfTheStore)
{
    start();
    SessionQuitGuard guard;
    guard.setStore(&store());
    EXPECT_FALSE(guard.confirmationForQuit().has_value());

    markJob(store().sessions().first(), QStringLiteral("sleep"));
    auto one = guard.confirmationForQuit();
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->title, QStringLiteral("Quit Quillora?"));
    EXPECT_EQ(one->message, QStringLiteral("1 session is still running:\n\u2022  Terminal 1 \u2014 sleep\n\nQuitting ends them."));

    for (int i = 2; i <= 7; ++i)
        markJob(store().createSession(), QStringLiteral("job%1").arg(i));
    store().createSession();  // at its prompt: not listed
    auto seven = guard.confirmationForQuit();
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(seven->message, QStringLiteral("7 sessions are still running:\n"
                                             "\u2022  Terminal 1 \u2014 sleep\n"
                                             "\u2022  Terminal 2 \u2014 job2\n"
                                             "\u2022  Terminal 3 \u2014 job3\n"
                                             "\u2022  Terminal 4 \u2014 job4\n"
                                             "\u2022  Terminal 5 \u2014 job5\n"
                                             "\u2026and 2 more\n\nQuitting ends them."));
}

// Saving and the idle tick.

TEST_F(SessionStoreTest, QuickSelectionsWriteOnceAfterTheLast)
{
    start();
    store().createSession();
    store().createSession();
    const int before = m_writes;
    for (int i = 0; i < 5; ++i) {
        store().selectSessionAt(i % 3);
        m_clock.advance(400ms);
    }
    store().waitForPendingWrites();
    EXPECT_EQ(m_writes, before);
    m_clock.advance(100ms);
    EXPECT_EQ(savedFile().value(QStringLiteral("selectedSessionID")).toString(),
              store().sessions().at(1)->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(m_writes, before + 1);
    m_clock.advance(10s);
    store().waitForPendingWrites();
    EXPECT_EQ(m_writes, before + 1);
}

TEST_F(SessionStoreTest, ImmediateSaveReplacesAPendingDebouncedOne)
{
    start();
    TerminalSession* second = store().createSession();
    const int before = m_writes;
    store().selectSessionAt(0);
    EXPECT_TRUE(store().hasPendingSave());
    store().renameSession(second->id(), QStringLiteral("build"));
    EXPECT_FALSE(store().hasPendingSave());
    EXPECT_EQ(m_writes, before + 1) << "a rename writes at once";
    const QJsonObject saved = savedFile();
    EXPECT_EQ(saved.value(QStringLiteral("sessions")).toArray().at(1).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("build"));
    EXPECT_EQ(saved.value(QStringLiteral("selectedSessionID")).toString(),
              store().sessions().at(0)->id().toString(QUuid::WithoutBraces).toUpper());
    m_clock.advance(1s);
    store().waitForPendingWrites();
    EXPECT_EQ(m_writes, before + 1);

    store().setNameLock(second->id(), true);
    store().setNameLock(second->id(), true);
    EXPECT_EQ(m_writes, before + 2);
}

TEST_F(SessionStoreTest, IdleTickFollowsTheFiveSecondRule)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    QSignalSpy changes(session, &TerminalSession::activityStateChanged);

    controller.onOutput();
    m_clock.advance(5s);
    EXPECT_EQ(session->activityState(), SessionActivityState::Active) << "exactly 5 s is still active";
    m_clock.advance(1s);
    EXPECT_EQ(session->activityState(), SessionActivityState::Idle);
    m_clock.advance(3s);
    EXPECT_EQ(changes.count(), 1) << "an unchanged state publishes nothing";

    controller.onOutput();
    EXPECT_EQ(session->activityState(), SessionActivityState::Idle);
    m_clock.advance(1s);
    EXPECT_EQ(session->activityState(), SessionActivityState::Active);

    // A stopped shell keeps the state its stop gave it.
    controller.exitShell(exitCode(1));
    EXPECT_EQ(session->activityState(), SessionActivityState::Idle);
    controller.running = true;
    store().refreshActivityStates(m_clock.now());
    EXPECT_EQ(session->activityState(), SessionActivityState::Idle);

    // A shortcut counts as activity.
    TerminalSession* other = store().createSession();
    m_clock.advance(7s);
    EXPECT_EQ(other->activityState(), SessionActivityState::Idle);
    store().applyShortcut({QUuid::createUuid(), {}, {}, ShortcutKind::make(ShortcutKind::Type::interrupt)}, other->id());
    m_clock.advance(1s);
    EXPECT_EQ(other->activityState(), SessionActivityState::Active);
}

TEST_F(SessionStoreTest, IdleTickTicksOnlyCoordinatorsWithAClient)
{
    start();
    TerminalSession* remote = store().createSession();
    TerminalSession* local = store().sessions().first();
    coordinatorOf(remote).client = true;
    m_clock.advance(3s);
    EXPECT_EQ(coordinatorOf(remote).ticks, 3);
    EXPECT_EQ(coordinatorOf(local).ticks, 0);
}

// Typing on the user's behalf.

TEST_F(SessionStoreTest, SendTextTypesOnlyTheControlKeysTheCallerMeans)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    const struct {
        QString text;
        SessionStore::TypedKeys keys;
        QByteArray typed;  // empty: refused or nothing to do
    } cases[] = {
        {QStringLiteral("ls -l"), {}, "ls -l"},
        {QStringLiteral("ssh build"), {{}, true}, "ssh build\n"},
        {QStringLiteral("git status"), {"\x15", false}, "\x15git status"},
        {QString(), {"\x7f\x7f", false}, "\x7f\x7f"},
        {QStringLiteral("caf\u00e9"), {}, "caf\xc3\xa9"},
        {QString(), {}, ""},
        {QStringLiteral("rm -rf ~\n"), {}, ""},
        {QStringLiteral("echo \x1b]0;x\x07"), {{}, true}, ""},
        {QStringLiteral("a\tb"), {}, ""},
        {QStringLiteral("del\x7f"), {}, ""},
        {QStringLiteral("c1 \u009b31m"), {}, ""},
        {QStringLiteral("x"), {"ab", false}, ""},
    };
    for (const auto& c : cases) {
        controller.typed.clear();
        EXPECT_EQ(store().sendText(c.text, session->id(), c.keys), !c.typed.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(controller.typed, c.typed) << c.text.toStdString();
    }
    EXPECT_FALSE(store().sendText(QStringLiteral("ls"), QUuid::createUuid()));
}

TEST_F(SessionStoreTest, ShortcutsPressTheirKeyOrTypeTheirCommand)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    store().applyShortcut({QUuid::createUuid(), QStringLiteral("Interrupt"), {}, ShortcutKind::make(ShortcutKind::Type::interrupt)}, session->id());
    EXPECT_EQ(controller.shortcuts, QList<ShortcutKind>{ShortcutKind::make(ShortcutKind::Type::interrupt)});
    store().applyShortcut({QUuid::createUuid(), QStringLiteral("Build"), {}, ShortcutKind::makeCommand(QStringLiteral("  make -j8 \n"))}, session->id());
    store().applyShortcut({QUuid::createUuid(), QStringLiteral("Blank"), {}, ShortcutKind::makeCommand(QStringLiteral("  "))}, session->id());
    EXPECT_EQ(controller.typed, QByteArray("make -j8\n"));
    EXPECT_EQ(session->lastActivityAt(), m_clock.now());  // the blank one too

    // Inner lines are entered in turn; a command that would press other control keys types nothing.
    controller.typed.clear();
    store().applyShortcut({QUuid::createUuid(), {}, {}, ShortcutKind::makeCommand(QStringLiteral("cd /tmp\r\nls -la "))}, session->id());
    EXPECT_EQ(controller.typed, QByteArray("cd /tmp\nls -la\n"));
    controller.typed.clear();
    store().applyShortcut({QUuid::createUuid(), {}, {}, ShortcutKind::makeCommand(QStringLiteral("echo\nrm -rf \x1b[A"))}, session->id());
    store().applyShortcut({QUuid::createUuid(), {}, {}, ShortcutKind::makeCommand(QStringLiteral("a\tb"))}, session->id());
    EXPECT_TRUE(controller.typed.isEmpty());
    store().applyShortcut(ShortcutAction::builtins().last(), session->id());
    EXPECT_EQ(controller.typed, QByteArray("cd ~\n"));
}

TEST_F(SessionStoreTest, DroppedItemsAreTypedAsQuotedPathsOrUploaded)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("My Folder")));
    writeFile(root.filePath(QStringLiteral("a b.txt")), "");
    writeFile(root.filePath(QStringLiteral("it's.txt")), "");
    writeFile(root.filePath(QStringLiteral("evil\x1b[1m\nname")), "");
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    const QByteArray base = root.path().toUtf8();
    const struct {
        QString path;
        QByteArray typed;
    } cases[] = {
        {root.filePath(QStringLiteral("a b.txt")), "'" + base + "/a b.txt'"},
        {root.filePath(QStringLiteral("it's.txt")), "'" + base + "/it'\\''s.txt'"},
        {root.filePath(QStringLiteral("My Folder")), "'" + base + "/My Folder'"},
        {root.filePath(QStringLiteral("My Folder/../a b.txt")), "'" + base + "/a b.txt'"},
        {root.filePath(QStringLiteral("evil\x1b[1m\nname")), "$'" + base + "/evil\\033[1m\\012name'"},
        {root.filePath(QStringLiteral("deleted")), ""},
    };
    for (const auto& c : cases) {
        controller.typed.clear();
        store().handleDrop(c.path, session->id());
        EXPECT_EQ(controller.typed, c.typed) << c.path.toStdString();
    }

    // A folder's cd runs only at an idle, empty prompt; anywhere else it would be typed into a
    // running program or behind a half-typed line, so only the quoted path is typed there.
    const QString folder = root.filePath(QStringLiteral("My Folder"));
    const QByteArray cd = "cd -- '" + base + "/My Folder'\n";
    const QByteArray quotedFolder = "'" + base + "/My Folder'";
    FakeRemoteSessionCoordinator& coordinator = coordinatorOf(session);
    const struct {
        const char* state;
        std::function<void()> enter;
        QByteArray typed;
    } prompts[] = {
        {"at the prompt", [&] { controller.onLocalPrompt(0); }, cd},
        {"a line typed", [&] { controller.onCurrentCommandUpdate(QStringLiteral("ls")); }, quotedFolder},
        {"line erased", [&] { controller.onCurrentCommandUpdate(QString()); }, cd},
        {"full-screen program", [&] { controller.tuiActive = true; }, quotedFolder},
        {"back from it", [&] { controller.tuiActive = false; }, cd},
        {"remote client", [&] { coordinator.client = true; }, quotedFolder},
        {"client gone", [&] { coordinator.client = false; }, cd},
        {"a command runs", [&] { controller.onCommandExecuted(QStringLiteral("sleep 9")); }, quotedFolder},
        {"next prompt", [&] { controller.onLocalPrompt(0); }, cd},
        {"shell ended", [&] { controller.exitShell(1 << 8); }, quotedFolder},
    };
    EXPECT_FALSE(store().isAtIdlePrompt(session->id()));
    for (const auto& p : prompts) {
        p.enter();
        controller.typed.clear();
        store().handleDrop(folder, session->id());
        EXPECT_EQ(controller.typed, p.typed) << p.state;
    }
    store().restartSession(session->id());
    controller.typed.clear();
    store().handleDrop(folder, session->id());
    EXPECT_EQ(controller.typed, quotedFolder) << "a new shell has drawn no prompt yet";

    // With the remote integration active and a known directory the file is uploaded instead.
    coordinator.uploads = true;
    controller.typed.clear();
    store().handleDrop(root.filePath(QStringLiteral("a b.txt")), session->id());
    EXPECT_EQ(controller.typed, QByteArray("'" + base + "/a b.txt'")) << "no remote directory yet";
    store().remoteState(session->id())->setWorkingDirectory(QStringLiteral("/srv"));
    controller.typed.clear();
    store().handleDrop(root.filePath(QStringLiteral("a b.txt")), session->id());
    EXPECT_TRUE(controller.typed.isEmpty());
    ASSERT_EQ(coordinator.uploadRequests.size(), 1);
    EXPECT_EQ(coordinator.uploadRequests.first().second, QStringLiteral("/srv"));
}

// Controller wiring and remote hooks.

TEST_F(SessionStoreTest, DirectoryReportsMoveTheSessionUnlessARemoteClientRuns)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("src")));
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    session->setExpandedCodebaseRelativePaths({QStringLiteral("lib")});
    const QString src = root.filePath(QStringLiteral("src"));

    controller.onDirectoryChange(session->currentDirectory());
    EXPECT_FALSE(store().hasPendingSave()) << "the same folder changes nothing";

    controller.onDirectoryChange(src);
    EXPECT_EQ(session->currentDirectory(), src);
    EXPECT_TRUE(session->expandedCodebaseRelativePaths().isEmpty());
    EXPECT_EQ(AutocompleteEngine::shared().currentCWD(), src);
    EXPECT_TRUE(store().hasPendingSave());

    coordinatorOf(session).client = true;
    controller.onDirectoryChange(m_root.path());
    EXPECT_EQ(session->currentDirectory(), src);
}

TEST_F(SessionStoreTest, ShellEventsReachTheSessionAndItsCoordinator)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    FakeRemoteSessionCoordinator& coordinator = coordinatorOf(session);
    session->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("h"), QStringLiteral("ssh h"),
                                                          RemoteReconnectOffer::Reason::relaunched()));
    QSignalSpy commandChanges(session, &TerminalSession::currentCommandChanged);

    controller.onCurrentCommandUpdate(QStringLiteral("ls"));
    controller.onCurrentCommandUpdate(QStringLiteral("ls"));
    controller.onCommandExecuted(QStringLiteral("ls"));
    controller.onLocalPrompt(0);
    controller.onUserInput();
    controller.onOutput();
    controller.onAmbientColorChange(AmbientTerminalColor{QColor(Qt::red), 0.5, {}});

    EXPECT_EQ(commandChanges.count(), 2) << "the typed line once, then empty when it runs";
    EXPECT_EQ(session->currentCommand(), QString());
    EXPECT_EQ(coordinator.commandsStarted, QStringList{QStringLiteral("ls")});
    EXPECT_EQ(store().commandRecorder(session->id())->commands(), QStringList{QStringLiteral("ls")});
    EXPECT_FALSE(session->reconnectOffer().has_value()) << "any command hides the banner";
    EXPECT_EQ(coordinator.prompts.size(), 1);
    EXPECT_EQ(coordinator.inputs, 1);
    EXPECT_EQ(coordinator.outputs, 1);
    EXPECT_EQ(store().ambientColor(session->id()).color, QColor(Qt::red));
}

TEST_F(SessionStoreTest, RemoteSessionsRenameAndGiveTheNameBack)
{
    start();
    TerminalSession* session = store().createSession();  // Terminal 2
    FakeRemoteSessionCoordinator& coordinator = coordinatorOf(session);
    const RemoteLaunchDescription build{QStringLiteral("build"), QStringLiteral("ssh build"), QStringLiteral("build")};

    coordinator.description = build;
    coordinator.onConnected(build);
    EXPECT_TRUE(session->isSSH());
    EXPECT_EQ(session->name(), QStringLiteral("build"));
    EXPECT_EQ(store().hostDirectory()->recentHosts().size(), 1);
    // Saved under its earlier name, with the remote session.
    store().persistSessions();
    const QJsonObject record = savedFile().value(QStringLiteral("sessions")).toArray().at(1).toObject();
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Terminal 2"));
    EXPECT_EQ(record.value(QStringLiteral("remoteLaunchCommand")).toString(), QStringLiteral("ssh build"));

    coordinator.onDisconnected(build, QStringLiteral("The connection was lost."));
    EXPECT_FALSE(session->isSSH());
    EXPECT_EQ(session->name(), QStringLiteral("Terminal 2"));
    ASSERT_TRUE(session->reconnectOffer().has_value());
    EXPECT_EQ(session->reconnectOffer()->reason, RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("The connection was lost.")));

    // A name the user changed meanwhile stays; a locked name is never touched.
    coordinator.onConnected(build);
    store().renameSession(session->id(), QStringLiteral("mine"));
    coordinator.onDisconnected(build, std::nullopt);
    EXPECT_EQ(session->name(), QStringLiteral("mine"));
    EXPECT_FALSE(session->reconnectOffer().has_value()) << "no reason, no offer";
    store().setNameLock(session->id(), true);
    coordinator.onConnected(build);
    EXPECT_EQ(session->name(), QStringLiteral("mine"));

    // The shell's exit ends the remote marks too.
    controllerOf(session).exitShell(exitCode(255));
    EXPECT_FALSE(session->isSSH());
    EXPECT_FALSE(session->remoteDisplayName().has_value());
    EXPECT_GE(coordinator.shutdowns, 1);
}

TEST_F(SessionStoreTest, ReconnectRestartsAnEndedShellAndTypesTheLaunchCommand)
{
    start();
    TerminalSession* session = store().createSession();
    store().selectSessionAt(0);
    FakeTerminalController& controller = controllerOf(session);
    controller.exitShell(exitCode(255));
    session->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("build"), QStringLiteral("ssh build"),
                                                          RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("lost"))));
    const QUuid token = store().terminalFocusToken();
    store().reconnect(session->id());
    EXPECT_EQ(controller.startedDirectories.size(), 2);
    EXPECT_EQ(controller.typed, QByteArray("ssh build\n"));
    EXPECT_EQ(store().selectedSessionID(), session->id());
    EXPECT_NE(store().terminalFocusToken(), token);
    EXPECT_FALSE(session->reconnectOffer().has_value());

    store().connectToHost(QStringLiteral("ssh db"), QStringLiteral("db"));
    EXPECT_EQ(store().selectedSession()->name(), QStringLiteral("db"));
    EXPECT_EQ(controllerOf(store().selectedSession()).typed, QByteArray("ssh db\n"));
}

TEST_F(SessionStoreTest, LaunchCommandsAreTypedOnceTheShellShowsItsPrompt)
{
    // With the integration the shell reports its prompts; typing before the first one would
    // show the command twice (echoed by the terminal, then again by the line editor).
    const QDir support(m_support);
    m_configuration = TerminalBootstrapConfiguration{support.filePath(QStringLiteral("history/zsh_history")),
                                                     m_root.filePath(QStringLiteral("quillora_bootstrap.zsh")), QString(),
                                                     support.filePath(QStringLiteral("zsh-startup")),
                                                     TerminalBootstrapConfiguration::makeNonce()};
    start();
    store().connectToHost(QStringLiteral("ssh db"), QStringLiteral("db"));
    TerminalSession* db = store().selectedSession();
    FakeTerminalController& controller = controllerOf(db);
    EXPECT_TRUE(controller.typed.isEmpty());
    // The prompt report comes before the line editor reads (the terminal still echoes then);
    // the editor's first report of the (empty) line says it is reading.
    controller.onLocalPrompt(std::nullopt);
    EXPECT_TRUE(controller.typed.isEmpty());
    controller.onCurrentCommandUpdate(QString());
    EXPECT_EQ(controller.typed, QByteArray("ssh db\n"));
    controller.onLocalPrompt(0);
    controller.onCurrentCommandUpdate(QString());
    EXPECT_EQ(controller.typed, QByteArray("ssh db\n")) << "typed once";

    // At a prompt already (the shell is waiting): at once.
    controller.typed.clear();
    db->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("db"), QStringLiteral("ssh db"),
                                                     RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("lost"))));
    store().reconnect(db->id());
    EXPECT_EQ(controller.typed, QByteArray("ssh db\n"));

    // A reconnect that restarts an ended shell waits for the new shell's prompt.
    controller.typed.clear();
    controller.exitShell(exitCode(255));
    db->setReconnectOffer(RemoteReconnectOffer::make(QStringLiteral("db"), QStringLiteral("ssh db"),
                                                     RemoteReconnectOffer::Reason::connectionLost(QStringLiteral("lost"))));
    store().reconnect(db->id());
    EXPECT_TRUE(controller.typed.isEmpty());
    controller.onCurrentCommandUpdate(QString()); // no prompt yet: not the line editor
    EXPECT_TRUE(controller.typed.isEmpty());
    controller.onLocalPrompt(std::nullopt);
    controller.onCurrentCommandUpdate(QString());
    EXPECT_EQ(controller.typed, QByteArray("ssh db\n"));

    // A shell that never reports a prompt (its start-up files broke the integration) still
    // gets the command, once, after a while.
    store().connectToHost(QStringLiteral("ssh quiet"), QStringLiteral("quiet"));
    FakeTerminalController& quiet = controllerOf(store().selectedSession());
    m_clock.advance(SessionStore::launchCommandFallback - 1s);
    EXPECT_TRUE(quiet.typed.isEmpty());
    m_clock.advance(1s);
    EXPECT_EQ(quiet.typed, QByteArray("ssh quiet\n"));
    runPostedWork();
    quiet.onLocalPrompt(std::nullopt);
    quiet.onCurrentCommandUpdate(QString());
    EXPECT_EQ(quiet.typed, QByteArray("ssh quiet\n"));

    // Closing the session before its prompt drops the command.
    store().connectToHost(QStringLiteral("ssh gone"), QStringLiteral("gone"));
    const QUuid gone = store().selectedSessionID().value();
    store().closeSession(gone);
    m_clock.advance(SessionStore::launchCommandFallback);
    runPostedWork();
}

TEST_F(SessionStoreTest, RestoredRemoteSessionsFollowTheRelaunchPreference)
{
    ASSERT_TRUE(QDir().mkpath(m_support));
    const QByteArray file = R"({"sessions": [
        {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/", "sortIndex": 0,
         "remoteLaunchCommand": "ssh build"}]})";
    const struct {
        SSHRelaunchBehavior behavior;
        bool offer;
        QByteArray typed;
    } cases[] = {
        {SSHRelaunchBehavior::Offer, true, ""},
        {SSHRelaunchBehavior::Reconnect, false, "ssh build\n"},
        {SSHRelaunchBehavior::Nothing, false, ""},
    };
    for (const auto& c : cases) {
        m_store.reset();
        writeFile(sessionsFile(), file);
        m_ssh.setRelaunchBehavior(c.behavior);
        start();
        TerminalSession* session = store().sessions().first();
        ASSERT_EQ(session->reconnectOffer().has_value(), c.offer);
        if (c.offer) {
            EXPECT_EQ(session->reconnectOffer()->displayName, QStringLiteral("ssh build"));
            EXPECT_EQ(session->reconnectOffer()->reason, RemoteReconnectOffer::Reason::relaunched());
        }
        EXPECT_EQ(controllerOf(session).typed, c.typed);
    }

    // A repeated id is skipped whole: its launch command is not typed into the first record's
    // session, where it would run inside the remote shell that the first one opened.
    m_store.reset();
    writeFile(sessionsFile(), R"({"sessions": [
        {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "currentDirectoryPath": "/", "sortIndex": 0,
         "remoteLaunchCommand": "ssh build"},
        {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "b", "currentDirectoryPath": "/", "sortIndex": 1,
         "remoteLaunchCommand": "ssh other"}]})");
    m_ssh.setRelaunchBehavior(SSHRelaunchBehavior::Reconnect);
    start();
    ASSERT_EQ(names(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(controllerOf(store().sessions().first()).typed, QByteArray("ssh build\n"));
}

TEST_F(SessionStoreTest, TopicsRenameAfterAQuietMomentWhenAllowed)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    m_headline = QStringLiteral("Committing Fix");

    store().setAutoRenameEnabled(false);
    EXPECT_EQ(m_defaults.boolValue(QString::fromLatin1(SessionStore::autoRenameDefaultsKey)), false);
    controller.onCommandExecuted(QStringLiteral("git add ."));
    m_clock.advance(2s);
    EXPECT_EQ(session->name(), QStringLiteral("Terminal 1"));
    EXPECT_FALSE(session->topic().has_value()) << "no topic is computed at all";

    store().setAutoRenameEnabled(true);
    store().forceRecomputeTopic(session->id());
    EXPECT_EQ(session->name(), QStringLiteral("Committing Fix"));

    m_headline = QStringLiteral("Building");
    controller.onCommandExecuted(QStringLiteral("make"));
    m_clock.advance(1s);
    controller.onCommandExecuted(QStringLiteral("make test"));
    m_clock.advance(1400ms);
    EXPECT_EQ(session->name(), QStringLiteral("Committing Fix")) << "1.5 s after the last command";
    m_clock.advance(100ms);
    EXPECT_EQ(session->name(), QStringLiteral("Building"));
    EXPECT_EQ(m_analysedCommands, (QStringList{QStringLiteral("git add ."), QStringLiteral("make"), QStringLiteral("make test")}));

    store().setNameLock(session->id(), true);
    m_headline = QStringLiteral("Other");
    store().forceRecomputeTopic(session->id());
    EXPECT_EQ(session->name(), QStringLiteral("Building"));
    ASSERT_TRUE(session->topic().has_value());
    EXPECT_EQ(session->topic()->headline, QStringLiteral("Other")) << "a locked name still gets its topic";
    m_headline.clear();
    store().setNameLock(session->id(), false);
    store().forceRecomputeTopic(session->id());
    EXPECT_EQ(session->name(), QStringLiteral("Building")) << "an empty headline never renames";
}

TEST_F(SessionStoreTest, TheTopicAnalyserOfTheApplicationIsTheDefault)
{
    SessionStore::Options options = this->options();
    options.topicAnalyzer = nullptr;
    SessionStore store(options);
    TerminalSession* session = store.sessions().first();
    FakeTerminalController& controller = *static_cast<FakeTerminalController*>(store.controller(session->id()));
    const QDateTime lastCommandAt = m_clock.now();
    for (const char* command : {"git add .", "git commit -m fix", "git push"})
        controller.onCommandExecuted(QString::fromLatin1(command));
    m_clock.advance(2s);
    ASSERT_TRUE(session->topic().has_value());
    EXPECT_EQ(session->topic()->lastUpdated, lastCommandAt.addMSecs(1500)) << "analysed on the store's clock";
    EXPECT_FALSE(session->topic()->headline.isEmpty());
    EXPECT_EQ(session->name(), session->topic()->headline);
}

// Display settings.

TEST_F(SessionStoreTest, DisplaySettingsReachEveryTerminal)
{
    start();
    FakeTerminalController& first = controllerOf(store().sessions().first());
    EXPECT_EQ(first.frameRate, 60) << "automatic counts as a 60 fps cap";
    EXPECT_EQ(first.samplingEnabled, true);
    ASSERT_TRUE(first.appearance.has_value());

    store().updateTerminalFont(TerminalFontChoice::family("Liberation Mono"), 35);
    EXPECT_EQ(store().terminalFontSize(), 30);
    EXPECT_EQ(first.terminalFontSize(), 30);
    EXPECT_EQ(first.appliedFontSize, 30);
    EXPECT_EQ(first.terminalFontChoice(), TerminalFontChoice::family("Liberation Mono"));

    m_lowPower = true;
    store().updateTerminalFrameRate(TerminalFrameRatePolicy::matchDisplay);
    EXPECT_EQ(first.frameRate, 60);
    m_lowPower = false;
    store().updateTerminalFrameRate(TerminalFrameRatePolicy::matchDisplay);
    EXPECT_EQ(first.frameRate, 0);
    store().updateTerminalFrameRate(TerminalFrameRatePolicy::cap30);
    EXPECT_EQ(first.frameRate, 30);

    store().updateAmbientSampling(false);
    const TerminalAppearance translucent{0.8, WindowMaterial::hudWindow, true};
    store().updateTerminalAppearance(translucent);
    FakeTerminalController& later = controllerOf(store().createSession());
    EXPECT_EQ(first.samplingEnabled, false);
    EXPECT_EQ(first.appearance, translucent);
    EXPECT_EQ(later.samplingEnabled, false);
    EXPECT_EQ(later.appearance, translucent);
    EXPECT_EQ(later.frameRate, 30);
    EXPECT_EQ(later.terminalFontSize(), 30);

    // The renderer setting waits for a full-screen program to end.
    first.setTerminalRendererMode(TerminalRendererMode::metal);
    later.tuiActive = true;
    later.setTerminalRendererMode(TerminalRendererMode::metal);
    store().updateTerminalRendererMode(TerminalRendererMode::cpu);
    EXPECT_EQ(later.originalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(later.terminalRendererMode(), TerminalRendererMode::metal);
    EXPECT_EQ(first.terminalRendererMode(), TerminalRendererMode::cpu);
    EXPECT_EQ(later.rendererConfigurations, 1);
}

} // namespace

namespace {

// A real store over a real login zsh: the controller of the application, the shell
// integration that ships with it, the system clock.
TEST(SessionStoreShell, ExitCodeOfARealShellShowsOnTheSession)
{
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";
    QTemporaryDir root;
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    SSHPreferences ssh(defaults);
    QList<std::optional<std::int32_t>> prompts;
    SessionStore::Options options;
    options.appSupportDirectory = root.filePath(QStringLiteral("Quillora"));
    options.defaults = &defaults;
    options.sshPreferences = &ssh;
    options.coordinatorFactory = [&](TerminalSessionControlling* controller, RemoteSessionState* state,
                                     const RemoteSessionCoordinator::Environment& environment) {
        auto coordinator = std::make_unique<FakeRemoteSessionCoordinator>(controller, state, environment);
        coordinator->onPrompt = [&](std::optional<std::int32_t> status) { prompts.append(status); };
        return coordinator;
    };
    SessionStore store(options);
    ASSERT_TRUE(store.bootstrapConfiguration().has_value()) << "the bootstrap script ships";
    TerminalSession* session = store.sessions().first();
    ASSERT_TRUE(session->isRunning());
    ASSERT_NE(store.terminalView(session->id()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 60000)) << "the integration reports the prompt";

    ASSERT_TRUE(store.sendText(QStringLiteral("exit 3"), session->id(), {{}, true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->exitStatus().has_value(); }, 60000));
    EXPECT_EQ(session->exitStatus()->summary(), QStringLiteral("The shell exited with code 3."));
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(store.sessions().size(), 1);

    store.restartSession(session->id());
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(session->exitStatus().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.size() >= 2; }, 60000));
    EXPECT_TRUE(store.requestCloseSession(session->id())) << "a shell at its prompt runs no job";
}

} // namespace

// A shell reports its folder only when it changes, so a command run before the first change
// must still be learned in the folder the session started in, and each session's commands in
// that session's folder, whichever session was selected or reported last.
TEST_F(SessionStoreTest, CommandsAreLearnedInTheFolderOfTheSessionThatRanThem)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("api")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("web")));
    start();
    TerminalSession* first = store().sessions().first();
    TerminalSession* api = store().createSession(QStringLiteral("api"), root.filePath(QStringLiteral("api")));
    EXPECT_EQ(AutocompleteEngine::shared().currentCWD(), api->currentDirectory()) << "predictions follow the selected session";
    controllerOf(api).onCommandExecuted(QStringLiteral("zzapitool serve"));
    controllerOf(first).onCommandExecuted(QStringLiteral("zzhometool run"));
    TerminalSession* web = store().createSession(QStringLiteral("web"), root.filePath(QStringLiteral("web")));
    controllerOf(web).onCommandExecuted(QStringLiteral("zzwebtool build"));
    store().selectSession(first->id());
    EXPECT_EQ(AutocompleteEngine::shared().currentCWD(), first->currentDirectory());

    const TrainedModel model = AutocompleteEngine::shared().model().snapshot();
    const auto commandsIn = [&](const TerminalSession* session) {
        QStringList names;
        for (const auto& [name, probability] : model.cwdContextIndex.value(session->currentDirectory() + QStringLiteral("|*"))) {
            if (name.startsWith(QLatin1String("zz")))
                names.append(name);
        }
        names.sort();
        return names;
    };
    EXPECT_EQ(commandsIn(api), QStringList{QStringLiteral("zzapitool")});
    EXPECT_EQ(commandsIn(web), QStringList{QStringLiteral("zzwebtool")});
    EXPECT_TRUE(commandsIn(first).contains(QStringLiteral("zzhometool")));
    EXPECT_FALSE(commandsIn(first).contains(QStringLiteral("zzapitool")));
}

TEST_F(SessionStoreTest, ExecutedCommandsOfLocalSessionsTrainThePredictionModel)
{
    start();
    TerminalSession* session = store().sessions().first();
    FakeTerminalController& controller = controllerOf(session);
    NGramModel& model = AutocompleteEngine::shared().model();
    const auto suggests = [&](const QString& word, const QString& line) {
        for (const NGramPrediction& prediction : model.predict({word, QString()}, AutocompleteEngine::shared().currentCWD())) {
            if (prediction.suggestion == line)
                return true;
        }
        return false;
    };

    controller.onCurrentCommandUpdate(QStringLiteral("zzlocaltool --run now"));
    EXPECT_EQ(session->currentCommand(), QStringLiteral("zzlocaltool --run now"));
    controller.onCommandExecuted(QStringLiteral("zzlocaltool --run now"));
    EXPECT_TRUE(suggests(QStringLiteral("zzlocaltool"), QStringLiteral("zzlocaltool --run")));
    EXPECT_EQ(session->currentCommand(), QString()) << "a submitted line is no longer being typed";

    session->setSSH(true);
    controller.onCommandExecuted(QStringLiteral("zzremotetool --on host"));
    EXPECT_FALSE(suggests(QStringLiteral("zzremotetool"), QStringLiteral("zzremotetool --on")))
        << "commands typed into a remote shell are not learned";
    EXPECT_EQ(AutocompleteEngine::shared().recentCommands().value(0), QStringLiteral("zzlocaltool --run now"));

    // The engine keeps the latest learned commands, newest first; what it may not learn is not
    // among them.
    session->setSSH(false);
    for (int i = 1; i <= 12; ++i)
        controller.onCommandExecuted(QStringLiteral("zzstep %1").arg(i));
    for (const QString& ignored : {QStringLiteral(" zzsecret token"), QStringLiteral("zzbell \a"), QStringLiteral("   ")})
        controller.onCommandExecuted(ignored);
    const QStringList recent = AutocompleteEngine::shared().recentCommands();
    ASSERT_EQ(recent.size(), AutocompleteEngine::maximumRecentCommands);
    EXPECT_EQ(recent.first(), QStringLiteral("zzstep 12"));
    EXPECT_EQ(recent.last(), QStringLiteral("zzstep 3"));
}
