/*
 * Feeds OSC bodies to the parser and compares the optional message that comes back by value. A
 * helper supplies a fixed nonce unless a test passes its own. Local messages count when that nonce
 * and a colon lead their value, while remote ones pass without it.
 */
#include "Services/TerminalIntegrationMessage.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

using Message = TerminalIntegrationMessage;

const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef");

std::optional<Message> parse(const QString& body, const QString& expected = nonce)
{
    return Message::parse(body, expected);
}

TEST(TerminalIntegrationMessage, localMessagesAfterTheNonceCheck)
{
    struct Case {
        QString body;
        std::optional<Message> expected;
    };
    // The colon is part of the check. A value that ends right after it is a valid empty one, while
    // a value that ends with the nonce itself is dropped.
    const QString n = nonce + QLatin1Char(':');
    // A prompt status that is no 32-bit number loses the status but keeps the prompt: 2147483648
    // is one too large, -2147483648 just fits. Broken percent escapes such as "a%zz" stay as
    // written.
    const QList<Case> cases = {
        {"1337;QuilloraPrompt=" + n + "0", Message{Message::Prompt{0}}},
        {"1337;QuilloraPrompt=" + n + "-2", Message{Message::Prompt{-2}}},
        {"1337;QuilloraPrompt=" + n + "+130", Message{Message::Prompt{130}}},
        {"1337;QuilloraPrompt=" + n, Message{Message::Prompt{std::nullopt}}},
        {"1337;QuilloraPrompt=" + n + "abc", Message{Message::Prompt{std::nullopt}}},
        {"1337;QuilloraPrompt=" + n + "2147483648", Message{Message::Prompt{std::nullopt}}},
        {"1337;QuilloraPrompt=" + n + "-2147483648", Message{Message::Prompt{-2147483647 - 1}}},
        {"1337;QuilloraCommand=" + n + "ls%20-la%20%2Ftmp", Message{Message::CommandExecuted{"ls -la /tmp"}}},
        {"1337;QuilloraCommand=" + n + "echo%20%C3%A9", Message{Message::CommandExecuted{QStringLiteral("echo é")}}},
        {"1337;QuilloraCommand=" + n + "100%", Message{Message::CommandExecuted{"100%"}}},
        {"1337;QuilloraCommand=" + n + "a%zz", Message{Message::CommandExecuted{"a%zz"}}},
        {"1337;CurrentCommand=" + n + "git%20st", Message{Message::CommandUpdate{"git st"}}},
        {"1337;CurrentCommand=" + n, Message{Message::CommandUpdate{""}}},
        {"1337;QuilloraAskpass=" + n + "secret;qx-askpass.abcd1234;UGFzcw==",
         Message{Message::Askpass{"secret;qx-askpass.abcd1234;UGFzcw=="}}},
        // Missing, wrong or partial nonce: dropped.
        {"1337;QuilloraPrompt=0", std::nullopt},
        {"1337;QuilloraPrompt=ffffffffffffffffffffffffffffffff:0", std::nullopt},
        {"1337;QuilloraPrompt=" + nonce, std::nullopt},
        {"1337;QuilloraCommand=" + nonce + "rm", std::nullopt},
        // Keys count only right after "1337;".
        {"1337;x;QuilloraPrompt=" + n + "0", std::nullopt},
        {"1337;SetUserVar=QuilloraCommand=" + n + "ls", std::nullopt},
        // Other OSC sequences.
        {"7;file:///tmp", std::nullopt},
        {"0;title QuilloraPrompt=" + n + "0", std::nullopt},
        {"1337;SetMark", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.body), c.expected) << c.body.toStdString();
}

TEST(TerminalIntegrationMessage, withoutAnExpectedNonceNoLocalMessageIsTaken)
{
    // Without an expected nonce, even the body with nothing before its colon has to fail, although
    // an empty string would equal an empty string.
    EXPECT_EQ(parse("1337;QuilloraPrompt=0", QString()), std::nullopt);
    EXPECT_EQ(parse("1337;QuilloraCommand=:ls", QString()), std::nullopt);
    EXPECT_EQ(parse("1337;QuilloraR=k;prompt;st=0", QString()), (Message{Message::RemoteMessage{"k;prompt;st=0"}}));
}

TEST(TerminalIntegrationMessage, remoteMarkersNeedNoNonceAndTheLoaderWins)
{
    EXPECT_EQ(parse("1337;QuilloraRL=tok;st=ready;sh=zsh"), (Message{Message::RemoteLoader{"tok;st=ready;sh=zsh"}}));
    // The key right after "1337;" decides, so the second marker is merely text inside the loader's
    // value.
    EXPECT_EQ(parse("1337;QuilloraRL=tok;QuilloraR=k;prompt"), (Message{Message::RemoteLoader{"tok;QuilloraR=k;prompt"}}));
    // The trailing ESC, the first byte of a two-byte string terminator, is cut off. The %2F stays
    // encoded here, unlike in a local command.
    EXPECT_EQ(parse("1337;QuilloraR=k;cwd;p=%2F\x1b"), (Message{Message::RemoteMessage{"k;cwd;p=%2F"}}));
    EXPECT_EQ(parse("1337;QuilloraR=" + nonce + ":x"), (Message{Message::RemoteMessage{nonce + ":x"}}));
}

} // namespace
