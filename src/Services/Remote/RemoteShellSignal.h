#pragma once

#include "Services/Remote/RemoteLoaderReply.h"
#include "Services/Remote/RemoteShellMessage.h"

#include <QString>

#include <variant>

// One parsed OSC 1337 payload of the remote integration: a loader reply, or a message of the
// integration installed in one shell level, named by that level's integration key.
struct RemoteShellSignal {
    struct Message {
        QString key;
        RemoteShellMessage message;
        bool operator==(const Message&) const = default;
    };

    std::variant<RemoteLoaderReply, Message> value;

    static RemoteShellSignal loader(RemoteLoaderReply reply) { return {std::move(reply)}; }
    static RemoteShellSignal message(const QString& key, RemoteShellMessage message)
    {
        return {Message{key, std::move(message)}};
    }

    const RemoteLoaderReply* loaderReply() const { return std::get_if<RemoteLoaderReply>(&value); }
    const Message* keyedMessage() const { return std::get_if<Message>(&value); }

    bool operator==(const RemoteShellSignal&) const = default;
};
