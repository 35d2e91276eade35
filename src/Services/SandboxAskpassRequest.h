#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A question that ssh asks through the askpass script inside the sandbox.
//
// There the session's shell runs with SSH_ASKPASS pointing at the shipped script
// "quillora_askpass.zsh". When ssh needs a password, a passphrase or a yes/no answer it runs the
// script, which makes a FIFO "qx-askpass." plus eight letters or digits in the shell's TMPDIR
// (temporaryDirectory() below), prints an OSC 1337 "QuilloraAskpass=" message naming it on the
// terminal and waits for one line on the FIFO. The terminal view checks the message's launch
// nonce and hands the rest to parse(); the controller shows the question
// (SandboxAskpassPresenter), and reply() writes the answer into the FIFO off the main thread.
//
// Request text: "<kind>;<reply name>;<prompt as standard base64 of its UTF-8 bytes>", with the
// kind "secret", "text" or "confirm".
//
// Reply line: "1", the first non-empty line of the answer and a line feed; "0" and a line feed
// when the user cancelled or denied.
struct SandboxAskpassRequest {
    enum class Kind {
        Secret,  // "secret": a hidden answer such as a password
        Text,    // "text": a visible answer (a host-key "yes")
        Confirm, // "confirm": allow or deny
    };

    // Prompts longer than this many characters are cut.
    static constexpr int maximumPromptLength = 1024;

    Kind kind = Kind::Secret;
    // The question as ssh worded it (it may come from the remote server).
    QString prompt;
    // The FIFO to answer into: the temporary folder given to parse() and the reply name.
    QString replyPath;

    // The request in `text`, or absent when it is malformed in any way. `temporaryDirectory`
    // is the folder the FIFO lives in (temporaryDirectory() for a session's shell).
    static std::optional<SandboxAskpassRequest> parse(const QString& text, const QString& temporaryDirectory);

    // The line written into the FIFO for `answer` (absent: cancelled).
    static QByteArray replyLine(const std::optional<QString>& answer);

    // Writes the reply line for `answer` (absent: cancelled) into the FIFO on a background
    // thread, and only into a FIFO of this user in a private folder. Never blocks the caller;
    // a reply nobody is waiting for any more is dropped. See SandboxAskpassReply.
    void reply(const std::optional<QString>& answer) const;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(QStringView text);

    // The folder the askpass FIFOs live in: the user's private temporary folder. A sandboxed
    // shell gets it as TMPDIR, and the view parses requests against it. Absent when it cannot
    // be made private.
    static std::optional<QString> temporaryDirectory();

    // The shipped askpass script for SSH_ASKPASS, empty when it is not among the resources.
    static QString scriptPath();

    friend bool operator==(const SandboxAskpassRequest&, const SandboxAskpassRequest&) = default;

private:
    static bool isValidReplyName(QStringView name);
};
