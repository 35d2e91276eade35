#include "Services/Remote/SSHConfigParser.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <glob.h>

namespace SSHConfigParser {
namespace {

// The condition of a Host or Match line: the client reads an Include below it only for the
// hosts it matches.
struct Condition {
    // A Match line: its criteria are not evaluated here, so nothing below it is vouched for.
    bool unknown = false;
    QStringList patterns;
};

struct ParseState {
    QHash<QString, SSHConfigHost> hostsByAlias;
    QStringList order;
    QSet<QString> visited;
    // The aliases the setting lines that follow apply to.
    QStringList block;
    // The Host or Match line in force; absent before the first one.
    std::optional<Condition> condition;
    // The conditions of the Include lines that led to the file being read.
    QList<Condition> includeConditions;
};

// ssh's host pattern: "*" any run of characters, "?" one character, compared without case.
bool matchesPattern(QStringView host, QStringView pattern)
{
    if (pattern.isEmpty())
        return host.isEmpty();
    if (pattern.front() == QLatin1Char('*')) {
        for (qsizetype skip = 0; skip <= host.size(); ++skip) {
            if (matchesPattern(host.sliced(skip), pattern.sliced(1)))
                return true;
        }
        return false;
    }
    if (host.isEmpty())
        return false;
    if (pattern.front() != QLatin1Char('?') && host.front().toLower() != pattern.front().toLower())
        return false;
    return matchesPattern(host.sliced(1), pattern.sliced(1));
}

// A Host line's patterns match `host` when one plain pattern does and no negated one does.
bool matches(const QString& host, const Condition& condition)
{
    if (condition.unknown)
        return false;
    bool matched = false;
    for (const QString& pattern : condition.patterns) {
        if (pattern.startsWith(QLatin1Char('!'))) {
            if (matchesPattern(host, QStringView(pattern).sliced(1)))
                return false;
        } else if (matchesPattern(host, pattern)) {
            matched = true;
        }
    }
    return matched;
}

// Whether the client reads the current file at all when it connects to `alias`.
bool isReadFor(const QString& alias, const ParseState& state)
{
    return std::all_of(state.includeConditions.cbegin(), state.includeConditions.cend(),
                       [&](const Condition& condition) { return matches(alias, condition); });
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList arguments(QStringView text)
{
    QStringList result;
    QString word;
    bool inQuotes = false;
    bool started = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            started = true;
        } else if (!inQuotes && c.isSpace()) {
            if (started) {
                result.append(word);
                word.clear();
                started = false;
            }
        } else if (!inQuotes && !started && c == QLatin1Char('#')) {
            return result;
        } else {
            word.append(c);
            started = true;
        }
    }
    if (started)
        result.append(word);
    return result;
}

std::optional<qint64> decimal(const QString& text)
{
    // An optional sign, then digits only.
    const qsizetype i = !text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList glob(const QString& pattern)
{
    QStringList paths;
    glob_t matches {};
    const QByteArray encoded = QFile::encodeName(pattern);
    if (::glob(encoded.constData(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            paths.append(QFile::decodeName(matches.gl_pathv[i]));
    }
    ::globfree(&matches);
    std::sort(paths.begin(), paths.end());
    return paths;
}

QStringList expandInclude(const QString& argument, const QString& home)
{
    QString path;
    if (argument.startsWith(QLatin1String("~/")))
        path = home + argument.mid(1);
    else if (argument.startsWith(QLatin1Char('/')))
        path = argument;
    else
        path = QDir(home).filePath(QStringLiteral(".ssh/") + argument);
    return glob(path);
}

void parse(const QString& text, const QString& home, int depth, ParseState& state);

void include(const QStringList& arguments, const QString& home, int depth, ParseState& state)
{
    const QStringList before = state.block;
    const std::optional<Condition> condition = state.condition;
    // Below a Host or Match line the client reads the file only for the hosts that line
    // matches, so only those aliases may take their settings (or be declared) there.
    if (condition)
        state.includeConditions.append(*condition);
    for (const QString& argument : arguments) {
        for (const QString& path : expandInclude(argument, home)) {
            if (depth + 1 > maximumIncludeDepth)
                continue;
            const QString standardized = QDir::cleanPath(path);
            if (state.visited.contains(standardized))
                continue;
            state.visited.insert(standardized);
            if (const std::optional<QString> text = readText(path))
                parse(*text, home, depth + 1, state);
        }
    }
    state.block = before;
    state.condition = condition;
    if (condition)
        state.includeConditions.removeLast();
}

void parse(const QString& text, const QString& home, int depth, ParseState& state)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const std::optional<std::pair<QString, QStringList>> line = split(text.mid(start, i - start));
        start = i + 1;
        if (!line)
            continue;
        const auto& [keyword, args] = *line;
        if (keyword == QLatin1String("host")) {
            state.block.clear();
            state.condition = Condition{false, args};
            for (const QString& pattern : args) {
                if (pattern.isEmpty() || pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))
                    || pattern.startsWith(QLatin1Char('!')) || !isReadFor(pattern, state))
                    continue;
                state.block.append(pattern);
                if (!state.hostsByAlias.contains(pattern)) {
                    state.hostsByAlias.insert(pattern, SSHConfigHost{pattern, {}, {}, {}, {}});
                    state.order.append(pattern);
                }
            }
        } else if (keyword == QLatin1String("match")) {
            state.block.clear();
            state.condition = Condition{true, {}};
        } else if (keyword == QLatin1String("include")) {
            include(args, home, depth, state);
        } else if (!args.isEmpty() && !state.block.isEmpty()) {
            const QString& value = args.first();
            for (const QString& alias : std::as_const(state.block)) {
                SSHConfigHost& host = state.hostsByAlias[alias];
                if (keyword == QLatin1String("hostname") && !host.hostName)
                    host.hostName = value;
                else if (keyword == QLatin1String("user") && !host.user)
                    host.user = value;
                else if (keyword == QLatin1String("port") && !host.port)
                    host.port = decimal(value);
                else if (keyword == QLatin1String("proxyjump") && !host.proxyJump)
                    host.proxyJump = value;
            }
        }
    }
}

} // namespace

std::optional<std::pair<QString, QStringList>> split(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(line[end - 1]))
        --end;
    const QStringView trimmed = QStringView(line).sliced(begin, end - begin);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return std::nullopt;
    qsizetype keywordEnd = 0;
    while (keywordEnd < trimmed.size() && !trimmed[keywordEnd].isSpace() && trimmed[keywordEnd] != QLatin1Char('='))
        ++keywordEnd;
    if (keywordEnd == 0)
        return std::nullopt;
    QStringView rest = trimmed.sliced(keywordEnd);
    while (!rest.isEmpty() && rest.front().isSpace())
        rest = rest.sliced(1);
    if (rest.startsWith(QLatin1Char('='))) {
        rest = rest.sliced(1);
        while (!rest.isEmpty() && rest.front().isSpace())
            rest = rest.sliced(1);
    }
    return std::pair{trimmed.first(keywordEnd).toString().toLower(), arguments(rest)};
}

QList<SSHConfigHost> hosts(const QString& configPath, const QString& home)
{
    ParseState state;
    state.visited.insert(QDir::cleanPath(configPath));
    const std::optional<QString> text = readText(configPath);
    if (!text)
        return {};
    parse(*text, home, 0, state);
    QList<SSHConfigHost> result;
    result.reserve(state.order.size());
    for (const QString& alias : std::as_const(state.order))
        result.append(state.hostsByAlias.value(alias));
    return result;
}

} // namespace SSHConfigParser
