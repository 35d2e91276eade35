#include "PrivateDBus.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QUuid>

PrivateDBus::PrivateDBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return;
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(program);
    m_daemon->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start();
    if (!m_daemon->waitForStarted(10'000))
        return;
    while (!m_daemon->canReadLine() && m_daemon->waitForReadyRead(10'000)) {
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty())
        return;

    const QString suffix = QUuid::createUuid().toString(QUuid::Id128);
    m_clientName = QStringLiteral("private-client-") + suffix;
    m_serviceName = QStringLiteral("private-service-") + suffix;
    if (!QDBusConnection::connectToBus(m_address, m_clientName).isConnected())
        return;
    if (!QDBusConnection::connectToBus(m_address, m_serviceName).isConnected())
        return;
    m_worker.setObjectName(QStringLiteral("private-dbus-services"));
    m_worker.start();
    m_running = true;
}

PrivateDBus::~PrivateDBus()
{
    if (!m_serviceName.isEmpty()) {
        QDBusConnection service(m_serviceName);
        for (QObject* object : std::as_const(m_served))
            service.unregisterObject(object->objectName());
    }
    for (QObject* object : std::as_const(m_served))
        QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
    m_worker.quit();
    m_worker.wait();
    if (!m_clientName.isEmpty())
        QDBusConnection::disconnectFromBus(m_clientName);
    if (!m_serviceName.isEmpty())
        QDBusConnection::disconnectFromBus(m_serviceName);
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5'000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5'000);
        }
    }
}

QDBusConnection PrivateDBus::clientConnection() const
{
    return QDBusConnection(m_clientName);
}

bool PrivateDBus::serve(const QString& service, const QString& path, QObject* object,
                        QDBusConnection::RegisterOptions options)
{
    if (!m_running)
        return false;
    object->setObjectName(path);
    object->moveToThread(&m_worker);
    m_served.append(object);
    QDBusConnection connection(m_serviceName);
    if (!connection.registerObject(path, object, options))
        return false;
    return connection.registerService(service);
}

bool PrivateDBus::emitSignal(const QDBusMessage& signal) const
{
    return QDBusConnection(m_serviceName).send(signal);
}

bool PrivateDBus::emitPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed) const
{
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    return emitSignal(signal);
}
