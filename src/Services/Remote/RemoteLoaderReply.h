#pragma once

#include "Services/Remote/RemoteShellScript.h"

#include <QString>

#include <variant>

// The loader's answer to one loader line: the shell can take the integration and waits for the
// payload (Ready), or it is neither bash nor zsh and reads nothing further (Unsupported). The
// token is the one the application spliced into that loader line.
struct RemoteLoaderReply {
    struct Ready {
        QString token;
        RemoteShellScript::Shell shell = RemoteShellScript::Shell::Bash;
        bool operator==(const Ready&) const = default;
    };
    struct Unsupported {
        QString token;
        bool operator==(const Unsupported&) const = default;
    };

    std::variant<Ready, Unsupported> value;

    static RemoteLoaderReply ready(const QString& token, RemoteShellScript::Shell shell) { return {Ready{token, shell}}; }
    static RemoteLoaderReply unsupported(const QString& token) { return {Unsupported{token}}; }

    const QString& token() const
    {
        return std::visit([](const auto& reply) -> const QString& { return reply.token; }, value);
    }
    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const RemoteLoaderReply&) const = default;
};
