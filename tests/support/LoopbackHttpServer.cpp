/*
 * Serves canned HTTP replies from the test's own event loop: each accepted socket collects bytes
 * until a full request head is in, the head is recorded, and the reply is looked up by path and
 * sent before the connection closes. Nothing is answered unless that event loop runs.
 */
#include "support/LoopbackHttpServer.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which url() then reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_server.close();
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackHttpServer::setResponse(const QString& path, const Response& response)
{
    m_responses.insert(path, response);
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // The buffer outlives this call because a head may arrive over several reads; the disconnect
    // handler frees it.
    auto* buffer = new QByteArray;
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
        delete buffer;
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        // `GET /a HTTP/1.1` splits into three parts, and part 1, `/a`, is the lookup key, query
        // string included.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
        m_paths.append(path);
        m_headers.append(head);
        const Response response = m_responses.value(path, Response{404, "not found", "text/plain"});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        reply += "Content-Type: " + response.contentType + "\r\n";
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += response.body;
        socket->write(reply);
        // Pending bytes are still written before the socket closes.
        socket->disconnectFromHost();
    });
}
