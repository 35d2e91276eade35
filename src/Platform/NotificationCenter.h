#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A process-wide channel for named notifications with no payload, for parts of the application
// that meet only through a name: a menu command posts "QuilloraFindInTerminal" and whichever
// terminal pane is on screen opens its find bar, without either knowing the other.
//
//     NotificationCenter::defaultCenter().post(AppNotifications::findInTerminal);
//
//     NotificationCenter::defaultCenter().observe(AppNotifications::findInTerminal, this,
//                                                 [this] { openFindBar(); });
//
// Observers run synchronously inside post(), in the order they subscribed. An observation ends
// with its context object. Main thread only.
class NotificationCenter final : public QObject {
    Q_OBJECT

public:
    explicit NotificationCenter(QObject* parent = nullptr);
    ~NotificationCenter() override;

    // The application's centre, made on first use.
    static NotificationCenter& defaultCenter();

    void post(const QString& name);

    // Calls `handler` for every notification named `name` while `context` exists.
    QMetaObject::Connection observe(const QString& name, const QObject* context, std::function<void()> handler);

Q_SIGNALS:
    void posted(const QString& name);
};
