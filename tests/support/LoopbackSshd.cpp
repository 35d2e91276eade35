/*
 * Runs a private sshd for a test. Construction makes keys and configurations in a temporary
 * folder, starts the server and waits until its log says it listens, trying again with another
 * port when the chosen one was taken. Failures leave their reason in the error text rather than
 * throwing, so callers check isRunning() before they use the ssh arguments. The destructor stops
 * the process before the folder that holds its files is removed.
 */
#include "support/LoopbackSshd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    // Binding to port 0 makes the kernel choose, and getsockname tells which port it chose.
    // Closing the socket gives the port up again, so it is only likely to be free later; 0 means
    // that no port was found.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QString userName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A word in single quotes for a POSIX shell (the support library does not link the core's
// ShellWords).
QString singleQuoted(const QString& word)
{
    QString escaped = word;
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and reopens it: `it's` becomes `'it'\''s'`.
    escaped.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool run(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started, runs past 30 seconds, crashes or exits with a nonzero code
    // counts as failed, and `error` then carries its standard error.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

LoopbackSshd::LoopbackSshd()
    : LoopbackSshd(Options{})
{
}

LoopbackSshd::LoopbackSshd(const Options& options)
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // A port taken by someone else between the probe and sshd's bind is tried again.
    for (int attempt = 0; attempt < 3 && !start(options); ++attempt) {
    }
}

LoopbackSshd::~LoopbackSshd()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // The pid is read while the process runs, because QProcess reports 0 once it has finished.
        const qint64 pid = m_server->processId();
        // sshd -D ends its listener on SIGTERM; sessions it forked end with their connections.
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        // Waiting also collects the exit status. A server that ignores SIGTERM for five seconds is
        // killed outright.
        if (!m_server->waitForFinished(5000) && pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            m_server->waitForFinished(5000);
        }
    }
}

bool LoopbackSshd::writeFile(const QString& name, const QByteArray& content)
{
    QFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The result says whether to stop trying, not whether the server runs: true covers success and
// every lasting failure, and false only a port that was taken. Success shows as a running process
// with an empty m_error.
bool LoopbackSshd::start(const Options& options)
{
    m_server.reset();
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFile::exists(sshd)) {
        m_error = QStringLiteral("sshd is not installed (openssh-server)");
        return true; // nothing to retry
    }
    // sshd refuses to start as root without its privilege-separation folder; Debian makes it
    // only when the system service starts.
    if (::getuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")))
        ::mkdir("/run/sshd", 0755);

    const QString dir = m_folder.path();
    const QString hostKey = dir + QStringLiteral("/host_key");
    const QString userKey = dir + QStringLiteral("/user_key");
    // Keys are made on the first attempt only; a retry reuses them and rewrites the configurations
    // for its new port. The empty passphrase after -N lets ssh use the user key without asking.
    if (!QFile::exists(hostKey)
        && (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "loopback-host", "-f", hostKey}, m_error)
            || !run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-C", "loopback-user", "-f", userKey}, m_error)))
        return true;
    QFile hostPublic(hostKey + QStringLiteral(".pub"));
    QFile userPublic(userKey + QStringLiteral(".pub"));
    if (!hostPublic.open(QIODevice::ReadOnly) || !userPublic.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the generated keys cannot be read");
        return true;
    }
    // Trimming drops the newline that ends each .pub file, since the lines below add their own.
    const QByteArray hostLine = hostPublic.readAll().trimmed();
    const QByteArray userLine = userPublic.readAll().trimmed();

    m_port = freeLoopbackPort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return true;
    }
    const QByteArray port = QByteArray::number(m_port);
    // Each path points into the temporary folder, and no pid file is written, so the system's own
    // sshd setup is left alone. StrictModes is off so that the modes of the folders above
    // authorized_keys cannot make sshd refuse the key. AllowUsers admits only the account running
    // the tests.
    QByteArray server = "ListenAddress 127.0.0.1\n"
                        "Port " + port + "\n"
                        "HostKey " + hostKey.toUtf8() + "\n"
                        "PidFile none\n"
                        "AuthorizedKeysFile " + dir.toUtf8() + "/authorized_keys\n"
                        "StrictModes no\n"
                        "UsePAM no\n"
                        "PermitRootLogin yes\n"
                        "AllowUsers " + userName().toUtf8() + "\n"
                        "PubkeyAuthentication yes\n"
                        "PasswordAuthentication " + (options.passwordLogins ? "yes" : "no") + "\n"
                        "KbdInteractiveAuthentication no\n"
                        "PermitEmptyPasswords no\n"
                        "PrintMotd no\n"
                        "PrintLastLog no\n"
                        "AllowTcpForwarding no\n"
                        "X11Forwarding no\n"
                        "Subsystem sftp internal-sftp\n";
    if (!options.forceCommand.isEmpty())
        server += "ForceCommand " + options.forceCommand.toUtf8() + "\n";
    // Strict host key checking can stay on without a prompt because known_hosts is written
    // beforehand with this server's key. IdentitiesOnly keeps an agent's other keys from being
    // offered, and the Control settings keep each ssh on a connection of its own.
    const QByteArray client = "Host " + hostAlias().toUtf8() + "\n"
                              "  HostName 127.0.0.1\n"
                              "  Port " + port + "\n"
                              "  User " + userName().toUtf8() + "\n"
                              "  IdentityFile " + userKey.toUtf8() + "\n"
                              "  IdentitiesOnly yes\n"
                              "  UserKnownHostsFile " + dir.toUtf8() + "/known_hosts\n"
                              "  GlobalKnownHostsFile /dev/null\n"
                              "  StrictHostKeyChecking yes\n"
                              "  UpdateHostKeys no\n"
                              "  PasswordAuthentication " + (options.passwordLogins ? "yes" : "no") + "\n"
                              "  KbdInteractiveAuthentication no\n"
                              "  ControlMaster no\n"
                              "  ControlPath none\n"
                              "  LogLevel ERROR\n";
    if (!writeFile(QStringLiteral("sshd_config"), server) || !writeFile(QStringLiteral("ssh_config"), client)
        || !writeFile(QStringLiteral("authorized_keys"), userLine + "\n")
        || !writeFile(QStringLiteral("known_hosts"), "[127.0.0.1]:" + port + " " + hostLine + "\n"))
        return true;

    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start(sshd, {"-D", "-e", "-f", dir + QStringLiteral("/sshd_config")});
    if (!m_server->waitForStarted(10000)) {
        m_error = QStringLiteral("sshd did not start: ") + m_server->errorString();
        return true;
    }
    // A started process is not yet a listening one, so the log is polled in steps of up to 100 ms,
    // for 15 seconds at most. Output is gathered across reads because the awaited text may arrive
    // in pieces. The loop also ends as soon as sshd exits.
    QByteArray log;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(100);
        log += m_server->readAllStandardError();
        if (log.contains("Server listening on")) {
            // Clears what an earlier attempt left, since isRunning() demands an empty error.
            m_error.clear();
            m_log = log;
            return true;
        }
    }
    m_error = QStringLiteral("sshd did not listen: ") + QString::fromLocal8Bit(log);
    // Decides the retry: with this text in the log the method returns false and the constructor
    // tries again, up to three attempts in all. If the last one fails too, its message stays in
    // m_error.
    const bool portTaken = log.contains("Address already in use");
    if (m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
    m_server.reset();
    return !portTaken;
}

bool LoopbackSshd::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running && m_error.isEmpty();
}

QString LoopbackSshd::clientConfigPath() const
{
    return m_folder.filePath(QStringLiteral("ssh_config"));
}

QStringList LoopbackSshd::sshArguments(const QStringList& extraOptions) const
{
    // Extra options go before the host alias, as ssh can take words after the host for the remote
    // command.
    return QStringList{QStringLiteral("/usr/bin/ssh"), QStringLiteral("-F"), clientConfigPath()} + extraOptions
        + QStringList{hostAlias()};
}

QString LoopbackSshd::sshCommandLine(const QStringList& extraOptions) const
{
    QStringList words;
    // Quoting every word keeps spaces and shell characters in paths or options from splitting or
    // expanding when the line is typed.
    for (const QString& word : sshArguments(extraOptions))
        words << singleQuoted(word);
    return words.join(QLatin1Char(' '));
}

QByteArray LoopbackSshd::log() const
{
    // Each read returns only what arrived since the last one, so it is appended to the startup
    // log; m_log is mutable for this.
    if (m_server)
        m_log += m_server->readAllStandardError();
    return m_log;
}
