#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// An OpenSSH server of the test's own on 127.0.0.1, with a host key, a user key and both
// configurations made in a temporary folder, so that `ssh -F <clientConfig> loopback` logs in
// without a question. It runs as `/usr/sbin/sshd -D -e -f <config>` and is stopped by its pid
// when the object goes. Only the loopback address is ever used.
//
//     LoopbackSshd sshd({.forceCommand = "exec /bin/zsh -il"});
//     if (!sshd.isRunning())
//         GTEST_SKIP() << sshd.errorText();
//     shell.start("/usr/bin/ssh", sshd.sshArguments());
//
// The server logs in the user the tests run as (root on the test machines: the temporary
// configuration alone permits root logins). `forceCommand` replaces the login shell, so a test
// chooses the remote shell (bash, zsh, dash) without touching the account.
class LoopbackSshd {
public:
    struct Options {
        // Run instead of the account's login shell (through it, as sshd does).
        QString forceCommand;
        // Offer password logins (no password is known, so the client only sees the prompt).
        bool passwordLogins = false;
    };

    LoopbackSshd();
    explicit LoopbackSshd(const Options& options);
    ~LoopbackSshd();
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    bool isRunning() const;
    // Why the server is not running.
    QString errorText() const { return m_error; }

    quint16 port() const { return m_port; }
    QString folder() const { return m_folder.path(); }
    QString clientConfigPath() const;
    // The host alias of the client configuration.
    static QString hostAlias() { return QStringLiteral("loopback"); }
    // "/usr/bin/ssh -F <config> loopback" as an argument vector (program first).
    QStringList sshArguments(const QStringList& extraOptions = {}) const;
    // The same, as a command line to type into a shell.
    QString sshCommandLine(const QStringList& extraOptions = {}) const;

    // The server's log so far (sshd -e writes it to standard error).
    QByteArray log() const;

private:
    bool start(const Options& options);
    bool writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    QString m_error;
    mutable QByteArray m_log;
};
