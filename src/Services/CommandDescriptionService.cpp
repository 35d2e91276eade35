/*
 * Finds the description a typed command line is about by reducing the line to its significant
 * words and probing a hash of entry names with ever shorter prefixes of them. The constructor
 * fills the list and the hash once, and nothing here changes them afterwards. Stored names and
 * typed words go through the same key function, which is what lets them meet.
 */
#include "Services/CommandDescriptionService.h"

#include "Models/CommandDescriptionsContainer.h"
#include "Services/CommandHistoryParser.h"
#include "Services/GraphemeString.h"
#include "Services/SearchText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommandDescriptionService, "Quillora.CommandDescriptionService")

namespace {

// The longest name that a lookup tries, in words.
constexpr int maxNameWords = 4;

// Names are matched without regard to case or to how an accented letter is composed.
QString lookupKey(const QString& text)
{
    return SearchText::canonical(SearchText::lowercased(text));
}

// Only the first scalar decides, so a letter followed by combining marks still counts; an empty
// view is refused before anything is read.
bool isLetter(QStringView character)
{
    qsizetype i = 0;
    return !character.isEmpty() && QChar::isLetter(SearchText::nextScalar(character, i));
}

} // namespace

CommandDescriptionService& CommandDescriptionService::shared()
{
    static CommandDescriptionService service(Resources::read(QStringLiteral("commands"), QStringLiteral("json")));
    return service;
}

CommandDescriptionService::CommandDescriptionService(const Resources::Contents& source)
{
    loadCommands(source);
}

void CommandDescriptionService::loadCommands(const Resources::Contents& source)
{
    if (source.status == Resources::Status::Missing) {
        qCCritical(lcCommandDescriptionService, "Could not find commands.json in bundle");
        return;
    }
    if (source.status == Resources::Status::Unreadable) {
        qCCritical(lcCommandDescriptionService, "Failed to load commands.json: %s", qUtf8Printable(source.error));
        return;
    }
    // Holds either an error text or the container; the members are assigned only once the error is
    // ruled out, so a failed load leaves both empty.
    auto decoded = CommandDescriptionsContainer::decode(source.bytes);
    if (const QString* error = std::get_if<QString>(&decoded)) {
        qCCritical(lcCommandDescriptionService, "Failed to load commands.json: %s", qUtf8Printable(*error));
        return;
    }
    m_allCommands = std::get<CommandDescriptionsContainer>(std::move(decoded)).commands;
    m_commandLookup.reserve(m_allCommands.size());
    // Insertion overwrites, so of two names that differ only in case the later entry is found,
    // while the list keeps both.
    for (const CommandDescription& command : std::as_const(m_allCommands))
        m_commandLookup.insert(lookupKey(command.name), command);
    qCInfo(lcCommandDescriptionService, "Loaded %ld command descriptions", long(m_allCommands.size()));
}

const QSet<QString>& CommandDescriptionService::commandWrappers()
{
    static const QSet<QString> wrappers = {
        QStringLiteral("sudo"), QStringLiteral("env"), QStringLiteral("command"),
        QStringLiteral("nohup"), QStringLiteral("time"), QStringLiteral("nice"),
    };
    return wrappers;
}

bool CommandDescriptionService::isEnvironmentAssignment(const QString& token)
{
    const qsizetype equals = token.indexOf(QLatin1Char('='));
    // Covers a token without "=" (-1) and one that begins with it (0), whose name would be empty.
    if (equals <= 0)
        return false;
    const GraphemeString name(token.first(equals));
    for (int i = 0; i < name.count(); ++i) {
        const QStringView character = name.at(i);
        // A number is allowed from the second character on: "A1=x" passes, "1A=x" fails at i = 0.
        const bool allowed = character == u"_" || isLetter(character) || (i > 0 && SearchText::isNumber(character));
        if (!allowed)
            return false;
    }
    return true;
}

QStringList CommandDescriptionService::significantTokens(const QString& line)
{
    QStringList tokens = CommandHistoryParser::tokenize(line);
    tokens.removeAll(QString());
    const QSet<QString>& wrappers = commandWrappers();
    qsizetype skipped = 0;
    // Stops with one token left, so "sudo" alone stays; "sudo FOO=1 ls -l" skips two and yields
    // "ls" and "-l".
    while (tokens.size() - skipped >= 2) {
        const QString& first = tokens[skipped];
        if (!wrappers.contains(SearchText::lowercased(first)) && !isEnvironmentAssignment(first))
            break;
        ++skipped;
    }
    return tokens.mid(skipped);
}

std::optional<CommandDescription> CommandDescriptionService::descriptionForCommandLine(const QString& commandLine) const
{
    if (m_commandLookup.isEmpty())
        return std::nullopt;
    const QStringList tokens = significantTokens(commandLine);
    // Longest first, so a specific entry wins over a general one: "git  commit -m fix" tries "git
    // commit -m fix", "git commit -m", "git commit", then "git". Joining with one space makes the
    // typed spacing irrelevant.
    for (qsizetype n = std::min<qsizetype>(tokens.size(), maxNameWords); n >= 1; --n) {
        const auto hit = m_commandLookup.constFind(lookupKey(tokens.first(n).join(QLatin1Char(' '))));
        if (hit != m_commandLookup.constEnd())
            return *hit;
    }
    return std::nullopt;
}
