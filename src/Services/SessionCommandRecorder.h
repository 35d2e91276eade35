#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

// The latest command lines a session's local shell executed, from which the session's topic
// is computed. Empty commands and immediate repeats are ignored; the latest `capacity` are kept.
//
// One recorder per session, made when the session's controller is attached. The list is guarded
// by a lock so a copy can be taken from any thread; in the application both happen on the main
// thread. `changed` is emitted after the lock is released, so a receiver may read `commands()`.
class SessionCommandRecorder final : public QObject {
    Q_OBJECT

public:
    static constexpr int capacity = 40;

    explicit SessionCommandRecorder(QObject* parent = nullptr);
    ~SessionCommandRecorder() override;

    // Records `command` without the white space and line breaks around it. Nothing happens for
    // an empty result or for the same command as the last one recorded.
    void append(const QString& command);

    // A copy of the recorded commands, oldest first.
    QStringList commands() const;

Q_SIGNALS:
    // The list changed.
    void changed();

private:
    mutable QMutex m_lock;
    QStringList m_commands;
};
