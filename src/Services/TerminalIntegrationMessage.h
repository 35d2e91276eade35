#pragma once

#include <QString>

#include <optional>
#include <variant>

// One OSC 1337 message of a shell integration, as found in a terminal's output.
//
// The body must begin with "1337;" directly followed by the key:
//
//   1337;QuilloraRL=<loader reply>            remote loader reply (no nonce)
//   1337;QuilloraR=<message>                  remote integration message (no nonce)
//   1337;QuilloraAskpass=<nonce>:<request>    askpass request (sandbox only)
//   1337;QuilloraPrompt=<nonce>:<status>      the local shell draws its prompt
//   1337;QuilloraCommand=<nonce>:<line>       the local shell runs a line (percent-encoded)
//   1337;CurrentCommand=<nonce>:<line>        the line being edited (percent-encoded)
//
// Local messages are signed with the nonce that the shell read from its descriptor
// QUILLORA_OSC_NONCE_FD, so text that merely prints such a sequence (a file shown with cat, a
// remote host) cannot pose as the local shell. Without an expected nonce no local message is
// accepted.
struct TerminalIntegrationMessage {
    // The text after "QuilloraRL=", cut at a terminator.
    struct RemoteLoader {
        QString text;
        bool operator==(const RemoteLoader&) const = default;
    };
    // The text after "QuilloraR=", cut at a terminator.
    struct RemoteMessage {
        QString text;
        bool operator==(const RemoteMessage&) const = default;
    };
    // The askpass request text after the nonce.
    struct Askpass {
        QString request;
        bool operator==(const Askpass&) const = default;
    };
    // The exit status of the previous command; absent when the value is not a 32-bit decimal.
    struct Prompt {
        std::optional<int> status;
        bool operator==(const Prompt&) const = default;
    };
    struct CommandExecuted {
        QString command;
        bool operator==(const CommandExecuted&) const = default;
    };
    struct CommandUpdate {
        QString command;
        bool operator==(const CommandUpdate&) const = default;
    };

    using Value = std::variant<RemoteLoader, RemoteMessage, Askpass, Prompt, CommandExecuted, CommandUpdate>;
    Value value;

    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const TerminalIntegrationMessage&) const = default;

    // The message of one OSC body, or absent when the body is none of the above or a local
    // message fails the nonce check. Percent-encoded lines are decoded; a line that does not
    // decode cleanly is passed on as received.
    static std::optional<TerminalIntegrationMessage> parse(const QString& body, const QString& expectedNonce);

    // `value` without its "<nonce>:" prefix; absent when the nonce is empty or the prefix is
    // missing.
    static std::optional<QString> authenticatedValue(const QString& value, const QString& expectedNonce);

    // A decimal 32-bit signed integer with an optional sign and nothing else.
    static std::optional<int> parseStatus(const QString& text);
};
