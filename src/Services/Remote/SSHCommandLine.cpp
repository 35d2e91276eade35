/*
 * Takes an ssh command line apart and judges from the parts what kind of session it opens. The
 * text overload locates the program and passes the words from there on to the list overload, which
 * walks them up to the destination. User and port then come from the destination first, next from
 * -l or -p, and last from -o. The session checks and display texts read only the parsed fields and
 * rely on option names being stored in lower case.
 */
#include "Services/Remote/SSHCommandLine.h"

#include "Services/Remote/ShellWords.h"

#include <limits>

namespace {

// Letters whose option takes a value; any other letter counts as a plain flag. A letter missing
// here would shift the parse: without "i", the key file in "-i key host" would be taken for the
// destination.
const QString valueOptions = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");

bool hasAnyFlag(const QSet<QChar>& flags, const char* letters)
{
    for (const char* c = letters; *c; ++c) {
        if (flags.contains(QLatin1Char(*c)))
            return true;
    }
    return false;
}

// A decimal integer (optional leading sign) that fits an int.
std::optional<int> decimal(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong() accepts surrounding whitespace, so the comparison with the trimmed text is what
    // refuses " 22". The limits keep the cast to int lossless.
    if (!ok || text.isEmpty() || text.trimmed() != text || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

QString lastPathComponent(const QString& word)
{
    // Without a slash lastIndexOf() gives -1 and mid(0) returns the whole word, so "ssh" and
    // "/usr/bin/ssh" both give "ssh".
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isOptionSeparator(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedOptionValue(const QString& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isOptionSeparator(value[begin]))
        ++begin;
    while (end > begin && isOptionSeparator(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

std::optional<SSHCommandLine> parseDestination(QString text)
{
    bool uri = false;
    if (text.startsWith(QLatin1String("ssh://"))) {
        uri = true;
        text = text.mid(6);
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            text = text.left(slash);
    }
    SSHCommandLine line;
    QString hostPart = text;
    // The last "@" separates, so a user name may hold one itself: "a@b@box" gives the user "a@b"
    // and the host "box".
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString user = text.left(at);
        if (!user.isEmpty())
            line.user = user;
        hostPart = text.mid(at + 1);
    }
    if (uri) {
        // For "[::1]:2222" the bracket closes at index 4, which gives the host "::1" and, from
        // index 6 on, the port 2222.
        const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
        if (hostPart.startsWith(QLatin1Char('[')) && close >= 0) {
            line.host = hostPart.mid(1, close - 1);
            if (hostPart.mid(close + 1).startsWith(QLatin1Char(':')))
                line.port = decimal(hostPart.mid(close + 2));
        } else if (hostPart.count(QLatin1Char(':')) == 1) {
            // A single colon separates host and port; a bare IPv6 address has more and goes whole
            // to the branch below. An unreadable port stays absent, so the options can still
            // supply it.
            const qsizetype colon = hostPart.indexOf(QLatin1Char(':'));
            line.host = hostPart.left(colon);
            line.port = decimal(hostPart.mid(colon + 1));
        } else {
            line.host = hostPart;
        }
    } else {
        line.host = hostPart;
    }
    if (line.host.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace

std::optional<SSHCommandLine> SSHCommandLine::parse(const QStringList& arguments)
{
    // The program name is optional, so a bare argument list works as well as the words from the
    // text overload.
    QStringList words = arguments;
    if (!words.isEmpty() && !words.first().startsWith(QLatin1Char('-')) && lastPathComponent(words.first()) == QLatin1String("ssh"))
        words.removeFirst();

    std::optional<QString> userOption;
    std::optional<int> portOption;
    std::optional<QString> jumpOption;
    QMap<QString, QString> options;
    QSet<QChar> flags;
    std::optional<QString> destination;
    qsizetype i = 0;
    while (i < words.size() && !destination) {
        const QString word = words[i++];
        // After "--" the next word is the destination even when it starts with a dash.
        if (word == QLatin1String("--")) {
            if (i >= words.size())
                return std::nullopt;
            destination = words[i++];
            break;
        }
        if (!word.startsWith(QLatin1Char('-')) || word.size() < 2) {
            destination = word;
            break;
        }
        // Letters can be bundled, and the first one that takes a value ends the bundle. "-tp2222"
        // sets the flag t and the port 2222; in "-tp 2222" nothing follows the p, so the next word
        // is consumed instead.
        for (qsizetype k = 1; k < word.size(); ++k) {
            const QChar letter = word[k];
            if (!valueOptions.contains(letter)) {
                flags.insert(letter);
                continue;
            }
            QString value = word.mid(k + 1);
            if (value.isEmpty()) {
                if (i >= words.size())
                    return std::nullopt;
                value = words[i++];
            }
            if (letter == QLatin1Char('p')) {
                portOption = decimal(value);
            } else if (letter == QLatin1Char('l')) {
                userOption = value;
            } else if (letter == QLatin1Char('J')) {
                jumpOption = value;
            } else if (letter == QLatin1Char('o')) {
                // The name ends at the first separator: "Port = 22" splits at index 4 into the key
                // "port" and the rest " = 22", which is trimmed to "22".
                qsizetype split = 0;
                while (split < value.size() && !isOptionSeparator(value[split]))
                    ++split;
                const QString key = value.left(split).toLower();
                const QString optionValue = trimmedOptionValue(value.mid(split));
                // ssh uses the first value it obtains for an option, so a repeated one must not
                // overwrite it.
                if (!options.contains(key))
                    options.insert(key, optionValue);
            }
            break;
        }
    }
    if (!destination || destination->isEmpty())
        return std::nullopt;
    auto parsed = parseDestination(*destination);
    if (!parsed)
        return std::nullopt;

    SSHCommandLine line = *parsed;
    if (!line.user) {
        if (userOption)
            line.user = userOption;
        else if (options.contains(QStringLiteral("user")))
            line.user = options.value(QStringLiteral("user"));
    }
    if (!line.port) {
        if (portOption)
            line.port = portOption;
        else if (options.contains(QStringLiteral("port")))
            line.port = decimal(options.value(QStringLiteral("port")));
    }
    if (jumpOption)
        line.jumpHosts = jumpOption;
    else if (options.contains(QStringLiteral("proxyjump")))
        line.jumpHosts = options.value(QStringLiteral("proxyjump"));
    line.options = options;
    line.flags = flags;
    // i now stands just behind the destination, so the command is empty when nothing follows.
    line.remoteCommand = words.mid(i);
    return line;
}

std::optional<SSHCommandLine> SSHCommandLine::parse(const QString& commandLine)
{
    const QStringList words = ShellWords::split(commandLine);
    const auto program = ShellWords::indexOfProgram(words);
    if (!program || lastPathComponent(words[*program]) != QLatin1String("ssh"))
        return std::nullopt;
    return parse(words.mid(*program));
}

// True for a login shell only: a remote command rules it out even with -t. "ssh -t box top" is
// therefore no interactive session, yet it is a terminal session below.
bool SSHCommandLine::isInteractiveSession() const
{
    if (!remoteCommand.isEmpty() || hasAnyFlag(flags, "NfGVTs"))
        return false;
    // RemoteCommand stands for a trailing command, and its value "none" means that there is none,
    // so the login shell still starts.
    if (options.contains(QStringLiteral("remotecommand")))
        return options.value(QStringLiteral("remotecommand")).toLower() == QLatin1String("none");
    return true;
}

bool SSHCommandLine::isTerminalSession() const
{
    // The order of the checks matters: these flags outrank -t, and -t in turn outranks a remote
    // command.
    if (hasAnyFlag(flags, "NfGVs"))
        return false;
    if (flags.contains(QLatin1Char('t')))
        return true;
    if (!remoteCommand.isEmpty() || flags.contains(QLatin1Char('T')))
        return false;
    if (options.contains(QStringLiteral("remotecommand")))
        return options.value(QStringLiteral("remotecommand")).toLower() == QLatin1String("none");
    return true;
}

QString SSHCommandLine::destinationDisplay() const
{
    QString text = host;
    // The user can be present but empty, for example from "-o User=", and would otherwise show as
    // a lone "@".
    if (user && !user->isEmpty())
        text = *user + QLatin1Char('@') + text;
    // 22 is the default port of ssh and is left out: "box" stays "box", while port 2222 gives
    // "box:2222".
    if (port && *port != 22)
        text += QLatin1Char(':') + QString::number(*port);
    return text;
}

// Leaves the port out even when it is not 22, unlike destinationDisplay().
QString SSHCommandLine::aliasDisplay() const
{
    if (user && !user->isEmpty())
        return *user + QLatin1Char('@') + host;
    return host;
}
