// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers GET requests from a table of
// paths, records the requests it saw, and stops with the object.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class LoopbackHttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    // http://127.0.0.1:PORT followed by `path`.
    QUrl url(const QString& path) const;
    void setResponse(const QString& path, const Response& response);
    // The paths and raw headers of the requests received, in order.
    QList<QString> requestedPaths() const { return m_paths; }
    QList<QByteArray> requestHeaders() const { return m_headers; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QList<QString> m_paths;
    QList<QByteArray> m_headers;
};
