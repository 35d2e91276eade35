/*
 * Turns the body of one OSC sequence into a typed message. Parsing checks the fixed prefix, then
 * the two remote keys, whose text is taken without a nonce, then the four local keys, whose value
 * must pass the nonce check before it is read. What follows the nonce is passed on as it is, read
 * as a number or percent-decoded, depending on the key. No state is kept between calls, so the
 * caller supplies the expected nonce each time.
 */
#include "Services/TerminalIntegrationMessage.h"

#include "Platform/PercentEncoding.h"
#include "Platform/StrictInteger.h"

#include <QLatin1String>

#include <limits>

namespace {

const QLatin1String oscKey{"1337;"};
const QLatin1String loaderMarker{"QuilloraRL="};
const QLatin1String messageMarker{"QuilloraR="};
const QLatin1String askpassKey{"QuilloraAskpass="};
const QLatin1String promptKey{"QuilloraPrompt="};
const QLatin1String commandKey{"QuilloraCommand="};
const QLatin1String currentCommandKey{"CurrentCommand="};

// The text before its first BEL or, when it has none, before its first ESC.
QString trimmedAtTerminator(const QString& text)
{
    // A BEL wins even over an earlier ESC: "a", ESC, "b", BEL is cut to "a", ESC, "b".
    qsizetype end = text.indexOf(QChar(0x07));
    if (end < 0)
        end = text.indexOf(QChar(0x1B));
    return end < 0 ? text : text.left(end);
}

} // namespace

std::optional<TerminalIntegrationMessage> TerminalIntegrationMessage::parse(const QString& body,
                                                                             const QString& expectedNonce)
{
    if (!body.startsWith(oscKey))
        return std::nullopt;
    const QStringView rest = QStringView(body).mid(oscKey.size());
    const auto valueAfter = [&](QLatin1String key) { return rest.mid(key.size()).toString(); };

    if (rest.startsWith(loaderMarker))
        return TerminalIntegrationMessage{RemoteLoader{trimmedAtTerminator(valueAfter(loaderMarker))}};
    if (rest.startsWith(messageMarker))
        return TerminalIntegrationMessage{RemoteMessage{trimmedAtTerminator(valueAfter(messageMarker))}};

    for (const QLatin1String key : {askpassKey, promptKey, commandKey, currentCommandKey}) {
        if (!rest.startsWith(key))
            continue;
        const auto value = authenticatedValue(valueAfter(key), expectedNonce);
        // A known key with a wrong nonce ends the parse; no other key is tried.
        if (!value)
            return std::nullopt;
        if (key == askpassKey)
            return TerminalIntegrationMessage{Askpass{*value}};
        // A value that is no number still gives a Prompt, only without a status.
        if (key == promptKey)
            return TerminalIntegrationMessage{Prompt{parseStatus(*value)}};
        const QString line = PercentEncoding::decodeOrKeep(*value);
        if (key == commandKey)
            return TerminalIntegrationMessage{CommandExecuted{line}};
        return TerminalIntegrationMessage{CommandUpdate{line}};
    }
    return std::nullopt;
}

std::optional<QString> TerminalIntegrationMessage::authenticatedValue(const QString& value,
                                                                     const QString& expectedNonce)
{
    if (expectedNonce.isEmpty())
        return std::nullopt;
    // The size test also keeps the index below in range. With the nonce "abc", the value "abc" is
    // refused, while "abc:" passes and yields an empty text.
    if (value.size() <= expectedNonce.size() || !value.startsWith(expectedNonce)
        || value[expectedNonce.size()] != QLatin1Char(':'))
        return std::nullopt;
    return value.mid(expectedNonce.size() + 1);
}

std::optional<int> TerminalIntegrationMessage::parseStatus(const QString& text)
{
    const auto value = StrictInteger::parse(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!value)
        return std::nullopt;
    return int(*value);
}
