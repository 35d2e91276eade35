#pragma once

#include "Services/Remote/RemoteSessionCoordinator.h"

#include <QStringList>

#include <functional>

#include <optional>

// A coordinator whose client, launch description and upload readiness a test sets, and which
// records what the store tells it.
class FakeRemoteSessionCoordinator final : public RemoteSessionCoordinator {
public:
    using RemoteSessionCoordinator::RemoteSessionCoordinator;

    bool client = false;
    std::optional<RemoteLaunchDescription> description;
    bool uploads = false;

    QStringList commandsStarted;
    QList<std::optional<std::int32_t>> prompts;
    std::function<void(std::optional<std::int32_t>)> onPrompt;
    int outputs = 0;
    int inputs = 0;
    int ticks = 0;
    int shutdowns = 0;
    int disconnects = 0;
    int keepWaits = 0;
    QStringList cancelledTransfers;
    QList<QPair<QStringList, QString>> uploadRequests;
    // What requestUpload() reports as skipped.
    QStringList skippedUploads;

    void noteLocalCommandStarted(const QString& command) override { commandsStarted.append(command); }
    void noteLocalPrompt(std::optional<std::int32_t> status) override
    {
        prompts.append(status);
        if (onPrompt)
            onPrompt(status);
    }
    void noteOutput() override { ++outputs; }
    void noteUserInput() override { ++inputs; }
    void tick(const QDateTime&) override { ++ticks; }
    bool hasClient() const override { return client; }
    std::optional<RemoteLaunchDescription> launchDescription() const override { return description; }
    bool acceptsUploads() const override { return uploads; }
    QStringList requestUpload(const QStringList& localPaths, const QString& remoteDirectory) override
    {
        uploadRequests.append({localPaths, remoteDirectory});
        return skippedUploads;
    }
    void disconnect() override { ++disconnects; }
    void keepWaiting() override
    {
        ++keepWaits;
        RemoteSessionCoordinator::keepWaiting();
    }
    void cancelTransfer(const QString& transferID) override { cancelledTransfers.append(transferID); }
    void shutdown() override
    {
        ++shutdowns;
        client = false;
        description.reset();
    }
};
