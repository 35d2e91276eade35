#pragma once

#include <QString>

// How far the in-band shell integration of a remote session has come; shown as the status
// line of the remote file browser.
struct RemoteIntegrationStatus {
    enum class Kind {
        paused,      // installed, but a nested shell that is not integrated runs on top: text names it
        unavailable, // setting up or running failed or was stopped: text is the reason
        off,         // not used for this connection at all: text says why
        connecting,  // a remote session is expected or started; nothing tried yet
        installing,  // the loader was typed and the handshake runs
        active,      // installed and answering operations
    };

    Kind kind = Kind::connecting;
    // The nested shell's name (paused) or the user text (unavailable, off).
    QString text;
    // unavailable only: whether the user may ask for another attempt.
    bool canRetry = false;

    static RemoteIntegrationStatus paused(const QString& what) { return {Kind::paused, what, false}; }
    static RemoteIntegrationStatus unavailable(const QString& reason, bool canRetry)
    {
        return {Kind::unavailable, reason, canRetry};
    }
    static RemoteIntegrationStatus off(const QString& why) { return {Kind::off, why, false}; }
    static RemoteIntegrationStatus connecting() { return {}; }
    static RemoteIntegrationStatus installing() { return {Kind::installing, {}, false}; }
    static RemoteIntegrationStatus active() { return {Kind::active, {}, false}; }

    friend bool operator==(const RemoteIntegrationStatus&, const RemoteIntegrationStatus&) = default;
};
