#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QThread>

#include <memory>

// A private D-Bus daemon for one test, with a worker thread that serves fake services on it,
// so D-Bus clients are tested against known answers without the machine's buses.
//
//     PrivateDBus bus;
//     if (!bus.isRunning())
//         GTEST_SKIP() << "dbus-daemon is not available";
//     bus.serve(QStringLiteral("org.example.Service"), QStringLiteral("/org/example"), new FakeService);
//     SomeClient client(bus.clientConnection());
//
// Served objects live on the worker thread, so a client's blocking call from the test's
// thread is answered. Everything stops when the PrivateDBus goes.
class PrivateDBus {
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    // False when dbus-daemon is missing or did not start.
    bool isRunning() const { return m_running; }

    // A connection for the code under test.
    QDBusConnection clientConnection() const;

    // Takes `object`, moves it to the worker thread and exports it at `path` under `service`
    // (its properties, signals and scriptable slots). Returns false when that failed.
    bool serve(const QString& service, const QString& path, QObject* object,
               QDBusConnection::RegisterOptions options = QDBusConnection::ExportAllProperties |
                                                           QDBusConnection::ExportScriptableSlots);

    // Sends a signal message from the services' connection.
    bool emitSignal(const QDBusMessage& signal) const;

    // Sends org.freedesktop.DBus.Properties.PropertiesChanged for `path` and `interface`.
    bool emitPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed) const;

private:
    QString m_address;
    QString m_clientName;
    QString m_serviceName;
    std::unique_ptr<QProcess> m_daemon;
    QThread m_worker;
    QList<QObject*> m_served;
    bool m_running = false;
};
