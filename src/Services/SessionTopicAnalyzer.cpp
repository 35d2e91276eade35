/*
 * Turns the commands recorded for a session into a short headline and a few tags. analyze() drops
 * commands whose first word is noise, keeps the newest twelve of the rest and takes two separate
 * votes over them, one on the activity and one on the first word. If the votes point to a tool
 * rather than a known kind of work, the headline is the tool's name plus a distinctive subject;
 * otherwise it is the activity's word plus a noun. Both searches for a subject run from the newest
 * command back, so the command lists must stay oldest first. Nothing is kept between calls.
 */
#include "Services/SessionTopicAnalyzer.h"

#include "Services/Remote/ShellWords.h"

#include "Platform/Clock.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>

namespace Vocabulary = SessionTopicVocabulary;
using ActivityClass = SessionTopicVocabulary::ActivityClass;

namespace {

// Limits the votes and the subject search, so that older work stops shaping the topic;
// commandCount still includes the older commands.
constexpr int recentCommandLimit = 12;
// A longer first word gives no tag in an activity topic: "docker-compose" has 14 characters and is
// left out.
constexpr int maxCommandTagLength = 12;
// A longer piece is dropped whole by humanize(), not shortened.
constexpr int maxHumanizedPieceLength = 20;
constexpr int maxHumanizedPieces = 4;
const QString subjectSeparator = QStringLiteral(" \u00b7 ");

// Unicode-aware like the word boundaries and digits of other platforms' regular expressions.
const QRegularExpression& ticketPattern()
{
    // Needs a capital, at least one more capital or digit, a hyphen and digits: "PROJ-42" matches,
    // "P-42" and "proj-42" do not.
    static const QRegularExpression pattern(QStringLiteral(R"(\b([A-Z][A-Z0-9]+-\d+)\b)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<QString> ticketKey(const QString& text)
{
    const auto match = ticketPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Counts user-perceived characters, so that a headline is never cut inside one.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts as 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Text shorter than `count` ends the loop early and is returned whole.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// Keeps 49 characters and adds the ellipsis when the headline is too long, so the result is
// exactly 50 characters and not 51.
QString capped(const QString& headline)
{
    if (characterCount(headline) <= SessionTopicAnalyzer::maxHeadlineLength)
        return headline;
    return leadingCharacters(headline, SessionTopicAnalyzer::maxHeadlineLength - 1) + QChar(0x2026);
}

// The first command of a line: everything before an unquoted ";", "&", "|" or line break, so
// that "cat notes; ls" reads as "cat notes" and no separator ends up in a name.
QString firstCommandOf(const QString& line)
{
    // A null quote means the scan is outside quotes; otherwise it holds the character that will
    // close them. A backslash skips the next character outside quotes and inside double ones, but
    // is an ordinary character inside single quotes, as in the shell.
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && quote == QLatin1Char('"'))
                ++i;
        } else if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|') || c == QLatin1Char('\n')) {
            // For "make && ls" this is reached at index 5 and returns "make " with its trailing
            // blank.
            return line.left(i);
        }
    }
    // Also reached when a quote is never closed: separators after it count as quoted, so the whole
    // line is kept.
    return line;
}

// The command's words as the shell reads them: quotes and escapes removed, so that a quoted
// argument is one word and no quote character ever reaches a name.
QStringList wordsOf(const QString& command)
{
    return ShellWords::split(firstCommandOf(command));
}

// Lower-cased because the vocabulary tables are keyed in lower case. Empty when the command has no
// words, which isToolSession() rejects as a tool name.
QString verbOf(const QString& command)
{
    const QStringList words = wordsOf(command);
    return words.isEmpty() ? QString() : words.front().toLower();
}

// The last path component of the directory, unless it is empty or the root.
std::optional<QString> folderName(const QString& cwd)
{
    QString path = cwd;
    // Stops at one character so that "/" survives for the root check below: "/home/me//" becomes
    // "/home/me", while "//" becomes "/" and gives no name.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/"))
        return std::nullopt;
    // Without a slash lastIndexOf() gives -1, so the name starts at 0 and is the whole path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// The most frequent item; among equal counts the one that occurs last wins.
template <typename Item>
std::optional<Item> dominant(const std::vector<Item>& items)
{
    std::map<Item, std::pair<int, size_t>> tally;
    for (size_t i = 0; i < items.size(); ++i) {
        // A new entry starts at zero for both numbers. The index grows with recency because
        // callers fill the vector oldest first.
        auto& [count, lastIndex] = tally[items[i]];
        ++count;
        lastIndex = i;
    }
    std::optional<Item> best;
    std::pair<int, size_t> bestScore{0, 0};
    for (const auto& [item, score] : tally) {
        // Pairs compare by count, then by last index. For git, npm, git, npm the scores are (2, 2)
        // and (2, 3), so npm wins. Two items can't share a last index, so no tie remains.
        if (!best || score > bestScore) {
            best = item;
            bestScore = score;
        }
    }
    return best;
}

// The rule for the subcommand goes before the verb's default: "git commit" is Committing, while a
// bare "git" falls back to its table entry and an unlisted verb to Generic.
ActivityClass activityOf(const QString& command)
{
    const QString verb = verbOf(command);
    if (const auto specific = Vocabulary::specificActivity(verb, command))
        return *specific;
    return Vocabulary::verbDefaultActivity().value(verb, ActivityClass::Generic);
}

// A tool is recognised by what it is not: the activity vote is Generic and the verb has no default
// activity. A display name is not required, so an unlisted program counts too. "git" is kept out
// because the default table lists it, although as Generic.
bool isToolSession(const QString& verb, ActivityClass activity, const QStringList& commands)
{
    if (activity != ActivityClass::Generic || verb.isEmpty() || Vocabulary::verbDefaultActivity().contains(verb))
        return false;
    return std::none_of(commands.begin(), commands.end(), [&](const QString& command) {
        return verbOf(command) == verb && Vocabulary::specificActivity(verb, command).has_value();
    });
}

// Removes at most one source extension and then at most one prefix, so "test_parser.py" becomes
// "parser". The result is empty for a bare ".py", which callers catch with nonEmpty().
QString stripTestPrefix(const QString& name)
{
    QString rest = name;
    const QString lower = name.toLower();
    for (const QString& extension : Vocabulary::sourceExtensions()) {
        if (lower.endsWith(extension)) {
            rest.chop(extension.size());
            break;
        }
    }
    // Test-file prefixes: "test_x", "tests_x", "spec_x", then the bare stems "testx", "specx".
    static const QStringList prefixes = [] {
        QStringList all = {QStringLiteral("test_"), QStringLiteral("tests_"), QStringLiteral("spec_")};
        // The bare stems must come after the forms with an underscore; tried first, "test" would
        // turn "test_x" into "_x".
        all << all.at(0).chopped(1) << all.at(2).chopped(1);
        return all;
    }();
    const QString restLower = rest.toLower();
    for (const QString& prefix : prefixes) {
        // A name that is nothing but the prefix is kept, so "test.py" gives "test" and not an
        // empty noun.
        if (restLower.startsWith(prefix) && prefix.size() < rest.size()) {
            rest.remove(0, prefix.size());
            break;
        }
    }
    return rest;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Reduces an argument to the name worth showing: leading "./" and one leading slash go, then
// everything from the first colon, then the directories, extension and test prefix.
// "./src/test_parser.py:42" becomes "parser". Absent when nothing nameable is left.
std::optional<QString> nounFromArgument(const QString& argument, const QString& command)
{
    // A branch named in the text of the command beats the argument and is returned whole, slashes
    // included.
    if (command.startsWith(QLatin1String("git"))) {
        static const QRegularExpression onBranch(QStringLiteral(R"(on branch ([A-Za-z0-9_./-]+))"));
        static const QRegularExpression detachedAt(QStringLiteral(R"(detached at ([A-Za-z0-9_./-]+))"));
        for (const QRegularExpression* pattern : {&onBranch, &detachedAt}) {
            const auto match = pattern->match(command);
            if (match.hasMatch())
                return match.captured(1);
        }
    }
    QString cleaned = argument;
    while (cleaned.startsWith(QLatin1String("./")))
        cleaned.remove(0, 2);
    if (cleaned.startsWith(QLatin1Char('/')))
        cleaned.remove(0, 1);
    const qsizetype colon = cleaned.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        cleaned.truncate(colon);
    if (cleaned.contains(QLatin1Char('/'))) {
        // Skipping empty parts lets "src/" give "src"; a text of slashes alone leaves no piece.
        const QStringList pieces = cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        return nonEmpty(stripTestPrefix(pieces.back()));
    }
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return std::nullopt;
    return nonEmpty(stripTestPrefix(cleaned));
}

// Returns the words that could name what the command works on, in their order. Only the leading
// run of subcommands and generic words is skipped, and the first option ends that run: "npm run
// build app" leaves "app".
QStringList subjectCandidates(const QString& command)
{
    QStringList words = wordsOf(command);
    if (words.size() < 2)
        return {};
    const QString verb = words.takeFirst().toLower();
    const auto subcommands = Vocabulary::subcommandTokens().constFind(verb);
    const bool hasSubcommands = subcommands != Vocabulary::subcommandTokens().cend();
    const auto isOption = [](const QString& word) { return word.startsWith(QLatin1Char('-')); };

    // `hasSubcommands` must be tested before the iterator is used, because for an unlisted verb it
    // is the end iterator.
    while (!words.isEmpty() && !isOption(words.front()) && hasSubcommands && subcommands->contains(words.front().toLower()))
        words.removeFirst();
    while (!words.isEmpty() && !isOption(words.front())) {
        const QString& word = words.front();
        // Words of one or two characters are skipped only for verbs without a subcommand table, so
        // "claude go parser" leaves "parser" while "git checkout v2" keeps "v2".
        if (Vocabulary::genericSubcommandWords().contains(word.toLower()) || (!hasSubcommands && characterCount(word) <= 2))
            words.removeFirst();
        else
            break;
    }
    QStringList candidates;
    for (const QString& word : std::as_const(words)) {
        // Only the option itself is dropped; its value stays a candidate, so "git commit -m fix"
        // yields "fix".
        if (!isOption(word))
            candidates.append(word);
    }
    return candidates;
}

// Finds a model name by its position: the third word of "ollama run", "pull" or "show", or the
// word after the first "-m" or "--model" of "llm". A missing name, or an option in its place,
// gives nothing.
std::optional<QString> modelArgument(const QString& command)
{
    const QStringList words = wordsOf(command);
    if (words.isEmpty())
        return std::nullopt;
    const QString first = words[0].toLower();
    if (first == QLatin1String("ollama") && words.size() >= 3) {
        const QString second = words[1].toLower();
        if ((second == QLatin1String("run") || second == QLatin1String("pull") || second == QLatin1String("show"))
            && !words[2].startsWith(QLatin1Char('-')))
            return words[2];
        return std::nullopt;
    }
    if (first == QLatin1String("llm")) {
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (words[i] == QLatin1String("-m") || words[i] == QLatin1String("--model")) {
                if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1Char('-')))
                    return words[i + 1];
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Searches the full text of each command, quoted messages and later commands of the line included.
// Within one command the first key wins.
std::optional<QString> newestTicket(const QStringList& commands)
{
    for (auto command = commands.crbegin(); command != commands.crend(); ++command) {
        if (auto key = ticketKey(*command))
            return key;
    }
    return std::nullopt;
}

// Separates names from ordinary prose typed after a tool: a path, a source file or a joined name
// such as "fix-login" passes, while "hello" and "10-20" do not.
bool looksLikeSubject(const QString& candidate)
{
    if (candidate.contains(QLatin1Char('/')))
        return true;
    const QString lower = candidate.toLower();
    for (const QString& extension : Vocabulary::sourceExtensions()) {
        if (lower.endsWith(extension))
            return true;
    }
    const bool joined = candidate.contains(QLatin1Char('_')) || candidate.contains(QLatin1Char('-'));
    return joined && std::any_of(candidate.begin(), candidate.end(), [](QChar c) { return c.isLetter(); });
}

// The subject for a tool headline. A ticket in any recent command beats newer files and models;
// after that each command is tried newest first, its model before its arguments.
std::optional<QString> strongSubject(const QStringList& commands)
{
    if (auto key = newestTicket(commands))
        return key;
    for (auto command = commands.crbegin(); command != commands.crend(); ++command) {
        if (auto model = modelArgument(*command))
            return model;
        for (const QString& candidate : subjectCandidates(*command)) {
            if (!looksLikeSubject(candidate))
                continue;
            if (auto noun = nounFromArgument(candidate, *command))
                return noun;
        }
    }
    return std::nullopt;
}

// The noun for an activity headline. Unlike strongSubject() it accepts plain words, so "vim notes"
// gives "notes", and it ends with the folder name instead of nothing.
std::optional<QString> primaryNoun(const QStringList& commands, const QString& cwd)
{
    if (auto key = newestTicket(commands))
        return key;
    for (auto command = commands.crbegin(); command != commands.crend(); ++command) {
        for (const QString& candidate : subjectCandidates(*command)) {
            if (auto noun = nounFromArgument(candidate, *command))
                return noun;
        }
    }
    return folderName(cwd);
}

void appendTag(QStringList& tags, const QString& tag)
{
    if (!tags.contains(tag))
        tags.append(tag);
}

} // namespace

// The clock is not owned and must outlive the analyser; when it is null, analyze() reads the
// system clock.
SessionTopicAnalyzer::SessionTopicAnalyzer(const Clock* clock)
    : m_clock(clock)
{
}

QString SessionTopicAnalyzer::humanize(const QString& text)
{
    const auto match = ticketPattern().match(text);
    // A text that is exactly a ticket key stays as it is; split and re-cased, "PROJ-42" would read
    // "Proj 42".
    if (match.hasMatch() && match.captured(1) == text)
        return text;
    static const QRegularExpression separators(QStringLiteral("[_.-]"));
    QStringList pieces;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        if (Vocabulary::noiseVerbs().contains(piece.toLower()) || characterCount(piece) > maxHumanizedPieceLength)
            continue;
        pieces.append(piece);
    }
    // When each piece was filtered out, the original text is better than an empty name: "test"
    // stays "test".
    if (pieces.isEmpty())
        return text;
    QStringList words;
    // The limit applies after filtering, so dropped pieces take no place: "a_b_c_d_e" becomes "A B
    // C D".
    for (const QString& piece : pieces.first(std::min<qsizetype>(pieces.size(), maxHumanizedPieces))) {
        const QString lower = piece.toLower();
        if (lower == QLatin1String("js") || lower == QLatin1String("ts") || lower == QLatin1String("py")) {
            words.append(lower.toUpper());
        } else {
            // Takes a whole user-perceived character, so that a letter is not separated from its
            // combining mark.
            const QString first = leadingCharacters(lower, 1);
            words.append(first.toUpper() + lower.mid(first.size()));
        }
    }
    return words.join(QLatin1Char(' '));
}

SessionTopic SessionTopicAnalyzer::analyze(const Input& input) const
{
    SessionTopic topic;
    topic.lastUpdated = m_clock ? m_clock->now() : Clock::system().now();
    // Here the count is of the raw commands, noise included; further down it is of meaningful
    // ones. Two "ls" give 2, three give 0.
    if (input.commands.size() < 3) {
        topic.commandCount = static_cast<int>(input.commands.size());
        return topic;
    }

    QStringList meaningful;
    for (const QString& command : input.commands) {
        // Turns tabs and line breaks into single blanks, which specificActivity() needs because it
        // splits at blanks.
        const QString normalized = command.simplified();
        // The first word alone decides, so "cd app && make" and "sudo apt install x" are dropped
        // whole.
        if (normalized.isEmpty() || Vocabulary::noiseVerbs().contains(verbOf(normalized)))
            continue;
        meaningful.append(normalized);
    }
    topic.commandCount = static_cast<int>(meaningful.size());
    if (meaningful.size() <= 1)
        return topic;

    const QStringList recent = meaningful.last(std::min<qsizetype>(meaningful.size(), recentCommandLimit));
    std::vector<ActivityClass> activities;
    std::vector<QString> verbs;
    for (const QString& command : recent) {
        activities.push_back(activityOf(command));
        verbs.push_back(verbOf(command));
    }
    // The votes are independent: the winning verb need not belong to a command of the winning
    // activity.
    const ActivityClass activity = dominant(activities).value_or(ActivityClass::Generic);
    const QString verb = dominant(verbs).value_or(QString());
    const std::optional<QString> folder = folderName(input.cwd);

    if (isToolSession(verb, activity, recent)) {
        // The subject is not humanized, so its spelling stays: "claude fix src/parser.py" gives
        // "Claude Code · parser".
        QString headline = Vocabulary::toolDisplayNames().value(verb, humanize(verb));
        const std::optional<QString> subject = strongSubject(recent);
        if (subject && !subject->isEmpty())
            headline += subjectSeparator + *subject;
        topic.headline = capped(headline);
        topic.tags = QStringList{QStringLiteral("tool")};
        if (!verb.isEmpty())
            appendTag(topic.tags, verb);
        if (folder)
            appendTag(topic.tags, folder->toLower());
        return topic;
    }

    QString headline = Vocabulary::headlineWord(activity);
    // The noun comes from the newest command that has one, whichever activity won the vote.
    const std::optional<QString> noun = primaryNoun(recent, input.cwd);
    if (noun && !noun->isEmpty())
        headline += QLatin1Char(' ') + humanize(*noun);
    else if (folder)
        headline += QLatin1Char(' ') + humanize(*folder);
    topic.headline = capped(headline);

    topic.tags = QStringList{Vocabulary::tag(activity)};
    // This tag follows the newest command, not the verb vote. With mostly pytest runs, ending in
    // one, in "/home/me/App", the tags are "test", "pytest" and "app".
    const QStringList lastWords = wordsOf(recent.back());
    if (!lastWords.isEmpty()) {
        const QString first = lastWords.front().toLower();
        if (!Vocabulary::noiseVerbs().contains(first) && characterCount(first) <= maxCommandTagLength)
            appendTag(topic.tags, first);
    }
    if (folder)
        appendTag(topic.tags, folder->toLower());
    return topic;
}
