#include "Platform/SingleInstance.h"

#include "Platform/AppPaths.h"
#include "Platform/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

QString lockPath(const QString& socketPath)
{
    QString path = socketPath;
    path.chop(int(qstrlen(".sock")));
    return path + QStringLiteral(".lock");
}

// The runtime folder when it is a real folder of this user that nobody else may enter.
std::optional<QString> privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/'))
        return std::nullopt;
    struct stat info {};
    if (lstat(runtime.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()
        || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(runtime);
}

bool peerIsThisUser(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    return credentials.uid == getuid();
}

using SteadyClock = std::chrono::steady_clock;

int remainingMilliseconds(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Connects, sends and waits for the acknowledgement; false when any step fails or times out.
bool deliver(const QString& socketPath, const QByteArray& payload, SteadyClock::time_point deadline, QString* error)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        *error = QStringLiteral("the socket path is too long");
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const auto fail = [&](const QString& text) {
        *error = text;
        close(fd);
        return false;
    };
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (!peerIsThisUser(fd))
        return fail(QStringLiteral("the running copy belongs to another user"));
    qsizetype written = 0;
    while (written < payload.size()) {
        const ssize_t count = send(fd, payload.constData() + written, size_t(payload.size() - written), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail(QString::fromLocal8Bit(strerror(errno)));
        written += count;
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        pollfd poller {fd, POLLIN, 0};
        const int ready = poll(&poller, 1, remainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return fail(QStringLiteral("the running copy did not answer"));
        char buffer[64];
        const ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail(QStringLiteral("the running copy closed the connection"));
        reply.append(buffer, count);
    }
    close(fd);
    if (reply != acknowledgement) {
        *error = QStringLiteral("the running copy refused the request");
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> SingleInstance::socketPath(const QString& executablePath, QString* error)
{
    std::optional<QString> folder = privateRuntimeFolder();
    if (!folder)
        folder = AppPaths::privateTemporary({}, error);
    if (!folder)
        return std::nullopt;
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash((canonical.isEmpty() ? executablePath : canonical).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return QDir(*folder).filePath(QStringLiteral("quillora-%1.sock").arg(QString::fromLatin1(hash)));
}

SingleInstance::Outcome SingleInstance::claim(const QString& socketPath, const Message& message, int timeoutMilliseconds,
                                              QString* error)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    const QByteArray lock = QFile::encodeName(lockPath(socketPath));
    const int fd = open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = QStringLiteral("could not open the instance lock: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return Outcome::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Outcome::primary;  // the descriptor stays open, holding the lock, until exit
    const int lockError = errno;
    close(fd);
    if (lockError != EWOULDBLOCK) {
        reason = QStringLiteral("could not take the instance lock: %1").arg(QString::fromLocal8Bit(strerror(lockError)));
        return Outcome::failed;
    }
    // Another copy runs; it may still be on its way to listening.
    const QByteArray payload = encode(message);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (true) {
        if (deliver(socketPath, payload, deadline, &reason))
            return Outcome::forwarded;
        if (remainingMilliseconds(deadline) == 0)
            return Outcome::failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

QByteArray SingleInstance::encode(const Message& message)
{
    const QJsonObject object{
        {QStringLiteral("arguments"), QJsonArray::fromStringList(message.arguments)},
        {QStringLiteral("workingDirectory"), message.workingDirectory},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SingleInstance::Message> SingleInstance::decode(const QByteArray& line)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    const QJsonValue directory = object.value(QStringLiteral("workingDirectory"));
    if (!arguments.isArray() || !directory.isString())
        return std::nullopt;
    Message message;
    for (const QJsonValue& argument : arguments.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        message.arguments.append(argument.toString());
    }
    message.workingDirectory = directory.toString();
    return message;
}

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : SingleInstance(socketPath, Clock::system(), parent)
{
}

SingleInstance::SingleInstance(const QString& socketPath, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_path(socketPath)
    , m_clock(clock)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maximumConnections);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    // The sockets are children of this object; their timers go first.
    m_connections.clear();
}

bool SingleInstance::listen(QString* error)
{
    // Only the lock holder gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(m_path);
    if (m_server->listen(m_path))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (openConnectionCount() >= maximumConnections || !peerIsThisUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto timer = m_clock.createTimer();
        timer->setSingleShot(true);
        timer->setCallback([this, socket] { drop(socket); });
        timer->start(readTimeout);
        m_connections.emplace(socket, std::move(timer));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        read(socket);
    }
}

// Closes a connection and forgets it; safe to call more than once for the same socket.
void SingleInstance::drop(QLocalSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    // The timer may be the caller: it is destroyed once this call has unwound.
    std::shared_ptr<ClockTimer> timer(std::move(found->second));
    m_connections.erase(found);
    timer->stop();
    QMetaObject::invokeMethod(this, [timer] {}, Qt::QueuedConnection);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (!m_connections.count(socket))
        return;
    if (socket->bytesAvailable() > maximumMessageSize) {
        drop(socket);
        return;
    }
    if (!socket->canReadLine())
        return;
    const std::optional<Message> message = decode(socket->readLine(maximumMessageSize));
    if (!message) {
        drop(socket);
        return;
    }
    // The request is whole; the connection no longer counts against the limit.
    const auto found = m_connections.find(socket);
    std::shared_ptr<ClockTimer> timer(std::move(found->second));
    m_connections.erase(found);
    timer->stop();
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The later launch ends on the answer and its caller may look at the result at once (the
    // window state written, the folder opened), so the request is carried out first.
    Q_EMIT messageReceived(*message);
    socket->write(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
}
