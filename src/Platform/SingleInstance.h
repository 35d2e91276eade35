#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QLocalServer;
class QLocalSocket;

// One running copy per installed executable. The first launch holds a lock and listens on a
// local socket; a later launch of the same executable (same canonical path) hands its
// arguments and working directory to it and ends. A copy installed elsewhere has another
// socket and runs beside it.
//
// Both live in the user's runtime folder ($XDG_RUNTIME_DIR when it is private to the user,
// else AppPaths::privateTemporary()), named after a hash of the executable's canonical path:
// "quillora-<hash>.lock" and "quillora-<hash>.sock". Each side checks the other's user id on
// the socket (SO_PEERCRED), so only this user's processes can talk to each other.
//
// claim() runs first thing in main(), before the application object exists and before any
// file of the application is written: it uses plain POSIX calls.
//
// The listener gives each connection readTimeout to deliver its message and holds at most
// maximumConnections at once, refusing more, so idle connections cannot use up the
// application's file descriptors.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    struct Message {
        QStringList arguments;     // the launch arguments without the program name
        QString workingDirectory;  // where the later launch was started

        friend bool operator==(const Message&, const Message&) = default;
    };

    enum class Outcome {
        primary,    // this process runs the application
        forwarded,  // a running copy took the message; this process should exit 0
        failed,     // a copy holds the lock but could not be reached
    };

    // Messages longer than this are refused.
    static constexpr qsizetype maximumMessageSize = 1 << 20;
    // How long a connection may take to deliver its message before it is closed.
    static constexpr std::chrono::milliseconds readTimeout{5000};
    // Connections held at once; a later launch sends one message, so a few are plenty.
    static constexpr int maximumConnections = 8;

    // The runtime folder for `executablePath`'s lock and socket; absent when there is no
    // private folder.
    static std::optional<QString> socketPath(const QString& executablePath, QString* error = nullptr);

    // Takes the lock of `socketPath` or, when another process holds it, delivers `message` to
    // it (retrying for up to `timeoutMilliseconds` while that copy starts listening). As the
    // primary, the lock stays held until the process ends.
    static Outcome claim(const QString& socketPath, const Message& message, int timeoutMilliseconds = 10000,
                         QString* error = nullptr);

    // The message encoding: one JSON object and a line feed.
    static QByteArray encode(const Message& message);
    static std::optional<Message> decode(const QByteArray& line);

    // The primary's listener; call after claim() returned primary and the application object
    // exists. Replaces a stale socket file.
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);
    // With the clock that times the connections out.
    SingleInstance(const QString& socketPath, Clock& clock, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool listen(QString* error = nullptr);
    QString path() const { return m_path; }
    // Connections accepted and not yet finished.
    int openConnectionCount() const { return static_cast<int>(m_connections.size()); }

Q_SIGNALS:
    // A later launch's arguments arrived; it is answered once the receivers have returned.
    void messageReceived(const SingleInstance::Message& message);

private:
    void accept();
    void read(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    QString m_path;
    Clock& m_clock;
    QLocalServer* m_server;
    // Each open connection and the timer that closes it when it takes too long.
    std::map<QLocalSocket*, std::unique_ptr<ClockTimer>> m_connections;
};

Q_DECLARE_METATYPE(SingleInstance::Message)
