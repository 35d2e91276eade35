/*
 * Decides from the cursor's row, and for very short prompts the row above, whether a shell is
 * waiting for input. The tests run from the cheap and certain to the weaker hints, and whatever
 * stays in doubt is refused.
 */
#include "Services/Remote/RemotePromptHeuristics.h"

#include <QTextBoundaryFinder>

namespace RemotePromptHeuristics {

namespace {

// Spaces, tabs and the other Unicode space separators; line breaks are kept.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The user-perceived characters (grapheme clusters) of the text.
QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary gives -1 once the end has been passed, which ends the loop.
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

bool carriesPromptDetail(const QString& text)
{
    for (const char* mark : {"@", ":", "~", "/"}) {
        if (text.contains(QLatin1String(mark)))
            return true;
    }
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("bash")) || lower.contains(QLatin1String("zsh"));
}

} // namespace

const QStringList& promptEndings()
{
    static const QStringList endings = {
        QStringLiteral("$"),      QStringLiteral("#"),      QStringLiteral("%"),
        QStringLiteral(">"),      QStringLiteral("\u276F"), QStringLiteral("\u279C"),
        QStringLiteral("\u03BB"), QStringLiteral("\u00BB"), QStringLiteral("\u2192"),
    };
    return endings;
}

bool looksLikeShellPrompt(const TerminalPromptLineSnapshot& snapshot)
{
    const QString line = trimmedBlanks(snapshot.text);
    if (line.isEmpty())
        return false;
    const QStringList characters = graphemes(line);
    const QString last = characters.last();
    // The cursor must stand behind the prompt character: "user@host:~$" has 12 characters, so
    // column 13 passes and column 5, in the middle of the line, does not. Counting graphemes
    // rather than UTF-16 units keeps a combined character from raising the limit.
    if (!promptEndings().contains(last) || snapshot.cursorColumn < characters.size())
        return false;
    if (last == QStringLiteral("\u276F") || last == QStringLiteral("\u279C"))
        return true;
    const QString lower = line.toLower();
    // The words count anywhere in the line, so a prompt that shows a folder named "password" is
    // refused too. This test has to come before the one for prompt detail, since a question such
    // as "user@host's password: >" would pass that one.
    for (const char* question : {"password", "passphrase", "(yes/no"}) {
        if (lower.contains(QLatin1String(question)))
            return false;
    }
    if (carriesPromptDetail(line))
        return true;
    // A longer line without any prompt detail, such as "abc $", may be a half-typed command, so
    // the row above is not asked about it.
    if (characters.size() > 3)
        return false;
    const QString previous = trimmedBlanks(snapshot.previousLine);
    return !previous.isEmpty() && carriesPromptDetail(previous);
}

} // namespace RemotePromptHeuristics
