/*
 * Turns statuses, messages, loader replies and signals into short text for failed assertions. The
 * overloads build on each other: a signal prints its loader reply, or its key and then its
 * message, and a message prints the fields of whichever kind it holds.
 */
#pragma once

// Readable test output for the remote protocol's values (found by GoogleTest through ADL).

#include "Services/Remote/RemoteShellSignal.h"

#include <QString>

#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>

// The quotes make an empty string and spaces at either end visible.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Prints the wire word rather than the kind, so two unknown statuses can be told apart.
inline void PrintTo(const RemoteShellStatus& status, std::ostream* os)
{
    *os << "status(" << status.word().toStdString() << ")";
}

inline void PrintTo(const RemoteShellMessage& message, std::ostream* os)
{
    using M = RemoteShellMessage;
    // The branches must be "if constexpr": the lambda is compiled once for each kind, and a plain
    // if would need every kind to have all the fields named here. The last branch takes the kinds
    // left over and reads their operation, so a new kind without that field does not compile until
    // it gets its own branch.
    std::visit(
        [os](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // Adds quotes as the QString overload does, but returns a string that fits into a
            // chain of "<<".
            const auto text = [](const QString& s) { return "\"" + s.toStdString() + "\""; };
            if constexpr (std::is_same_v<T, M::Ready>)
                *os << "ready(boot " << text(m.bootToken) << ", " << text(m.identity.user) << "@" << text(m.identity.host)
                    << ", home " << text(m.identity.home) << ", cwd " << text(m.workingDirectory) << ", rows " << m.promptRows << ")";
            else if constexpr (std::is_same_v<T, M::Prompt>)
                *os << "prompt(" << m.status << ")";
            else if constexpr (std::is_same_v<T, M::WorkingDirectory>)
                *os << "cwd(" << text(m.path) << ")";
            else if constexpr (std::is_same_v<T, M::CommandStarted>)
                *os << "exec(" << text(m.command) << ")";
            else if constexpr (std::is_same_v<T, M::ListingBegin> || std::is_same_v<T, M::ReceiveReady> || std::is_same_v<T, M::UploadResult>)
                *os << typeid(T).name() << "(" << text(m.operation) << ", " << text(m.path) << ", " << m.status.word().toStdString() << ")";
            else if constexpr (std::is_same_v<T, M::DownloadBegin>)
                *os << "dl(" << text(m.operation) << ", " << text(m.path) << ", " << m.status.word().toStdString() << ", size "
                    << (m.byteCount ? std::to_string(*m.byteCount) : std::string("none")) << ")";
            else if constexpr (std::is_same_v<T, M::ListingData> || std::is_same_v<T, M::DownloadData>)
                *os << typeid(T).name() << "(" << text(m.operation) << ", " << m.chunk.size() << " characters)";
            else
                *os << typeid(T).name() << "(" << text(m.operation) << ")";
        },
        message.value);
}

// Shows the token but not the shell, so ready replies that differ only in the shell print alike.
inline void PrintTo(const RemoteLoaderReply& reply, std::ostream* os)
{
    *os << (reply.as<RemoteLoaderReply::Ready>() ? "loader ready(" : "loader unsupported(") << reply.token().toStdString() << ")";
}

inline void PrintTo(const RemoteShellSignal& signal, std::ostream* os)
{
    // A signal holds one or the other, which is why the else branch uses keyedMessage() without a
    // check. The overloads called here must stay above this function, as it is no template and
    // sees only earlier declarations.
    if (const auto* loader = signal.loaderReply()) {
        PrintTo(*loader, os);
    } else {
        *os << "[" << signal.keyedMessage()->key.toStdString() << "] ";
        PrintTo(signal.keyedMessage()->message, os);
    }
}
