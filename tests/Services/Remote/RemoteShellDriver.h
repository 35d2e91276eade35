#pragma once

#include "Services/Remote/RemoteShellSignal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

class PtyDriver;

// Plays the application's shell channel against a real bash, zsh or other shell running on a
// pseudo-terminal: types the loader line and the payload built from the shipped script, types
// operation lines and upload data exactly as the real builders make them, and reads the
// OSC 1337 replies back from the terminal output with the real parser.
class RemoteShellDriver {
public:
    // Every body longer than this is dropped by the application; the scripts must stay below.
    static constexpr qsizetype bodyLimit = 8192;
    static constexpr int operationTimeoutMs = 60000;

    explicit RemoteShellDriver(PtyDriver& pty);

    // Types a loader line with a fresh token and waits for the reply carrying that token.
    testing::AssertionResult typeLoader(std::optional<RemoteLoaderReply>& reply);

    // Loader, payload, "ready" with the right boot value, then the first prompt.
    testing::AssertionResult install(RemoteShellMessage::Ready& ready);

    const QString& key() const { return m_key; }

    // Messages of the installed level (in order) and everything the terminal showed meanwhile.
    struct Reply {
        QList<RemoteShellMessage> messages;
        QByteArray output;

        template <typename T>
        QList<T> all() const
        {
            QList<T> found;
            for (const RemoteShellMessage& message : messages) {
                if (const T* m = message.as<T>())
                    found.append(*m);
            }
            return found;
        }
        template <typename T>
        std::optional<T> first() const
        {
            const QList<T> found = all<T>();
            return found.isEmpty() ? std::nullopt : std::optional<T>(found.first());
        }
    };

    // Types `line` and collects the replies up to and including the level's next prompt.
    testing::AssertionResult run(const QByteArray& line, Reply& reply, int timeoutMs = operationTimeoutMs);
    // run() in two halves, for a test that acts while the line runs (see PtyDriver for waits).
    void begin(const QByteArray& line);
    testing::AssertionResult finish(Reply& reply, int timeoutMs = operationTimeoutMs);

    struct Listing {
        RemoteShellStatus status;
        QString path;
        QMap<QByteArray, char> kinds; // entry name -> kind letter
        std::optional<qint64> total;
        Reply reply;
    };
    testing::AssertionResult list(const QByteArray& path, Listing& listing);

    struct Download {
        RemoteShellStatus status;
        std::optional<qint64> size;
        QByteArray content;
        bool ended = false; // "dle" arrived
        Reply reply;
    };
    // Every "dld" piece is decoded by itself, as the application does.
    testing::AssertionResult download(const QByteArray& path, Download& download);

    enum class UploadEnd {
        Complete,           // all data lines, then "."
        CancelBeforeStream, // the user cancelled before "rr": only "."
        CancelDuringStream, // half of the data lines, then line feed, ".", line feed
    };
    struct Upload {
        RemoteShellStatus ready;                 // status of "rr"
        std::optional<RemoteShellStatus> result; // status of "ul"
        // The terminal's local modes (c_lflag) as the receiver left them for the data lines.
        std::optional<unsigned> modesWhileReceiving;
        Reply reply;
    };
    testing::AssertionResult upload(const QByteArray& path, const QByteArray& data, UploadEnd end, Upload& upload);

    // OSC 1337 bodies seen at or above the application's size limit (it drops them).
    int oversizeBodies() const { return m_oversizeBodies; }

    // The signals in a stretch of terminal output, read as the application's scanner reads it:
    // a new ESC ] restarts a body, BEL ends it.
    QList<RemoteShellSignal> signalsIn(const QByteArray& output);

private:
    testing::AssertionResult waitForPrompt(int timeoutMs);
    testing::AssertionResult collect(Reply& reply, qsizetype from);

    PtyDriver& m_pty;
    QString m_key;
    qsizetype m_from = 0;
    int m_oversizeBodies = 0;
};
