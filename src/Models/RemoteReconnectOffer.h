#pragma once

#include <QString>
#include <QUuid>

// An offer to reconnect a session to the remote destination it had, shown as a banner with
// Reconnect and Dismiss. Every offer gets a fresh id, so a new offer for the same destination
// is a new banner.
struct RemoteReconnectOffer {
    // Why the offer is made.
    struct Reason {
        enum class Kind {
            ConnectionLost,  // the remote session ended; `text` says why
            Relaunched,      // the application restored a session that was remote
        };
        Kind kind = Kind::Relaunched;
        QString text;  // only for ConnectionLost

        static Reason connectionLost(const QString& text) { return {Kind::ConnectionLost, text}; }
        static Reason relaunched() { return {Kind::Relaunched, {}}; }

        friend bool operator==(const Reason& a, const Reason& b)
        {
            return a.kind == b.kind && (a.kind != Kind::ConnectionLost || a.text == b.text);
        }
    };

    QUuid id;
    QString displayName;
    QString launchCommand;
    Reason reason;

    // A new offer with a fresh random id.
    static RemoteReconnectOffer make(const QString& displayName, const QString& launchCommand, const Reason& reason);

    friend bool operator==(const RemoteReconnectOffer&, const RemoteReconnectOffer&) = default;
};
