#include "Services/Dictation/SpokenCommandCorpus.h"

#include "Services/Dictation/DictationVocabulary.h"
#include "Services/Dictation/ShellDictationFormatter.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool hasVowel(const QString& word)
{
    return std::any_of(word.begin(), word.end(), [](QChar c) { return QStringLiteral("aeiouy").contains(c); });
}

// The spoken name of each character the formatter turns back into a symbol; the formatter's
// tables read these names the other way (ShellDictationFormatter).
const QHash<QChar, QString>& symbolNames()
{
    static const QHash<QChar, QString> names = {
        {u'-', QStringLiteral("dash")},          {u'.', QStringLiteral("dot")},
        {u'/', QStringLiteral("slash")},         {u'\\', QStringLiteral("backslash")},
        {u'~', QStringLiteral("tilde")},         {u'|', QStringLiteral("pipe")},
        {u'&', QStringLiteral("ampersand")},     {u'*', QStringLiteral("star")},
        {u'=', QStringLiteral("equals")},        {u':', QStringLiteral("colon")},
        {u';', QStringLiteral("semicolon")},     {u'_', QStringLiteral("underscore")},
        {u'$', QStringLiteral("dollar")},        {u'%', QStringLiteral("percent")},
        {u'^', QStringLiteral("caret")},         {u'#', QStringLiteral("hash")},
        {u'@', QStringLiteral("at sign")},       {u'(', QStringLiteral("open paren")},
        {u')', QStringLiteral("close paren")},   {u'[', QStringLiteral("open bracket")},
        {u']', QStringLiteral("close bracket")}, {u'{', QStringLiteral("open brace")},
        {u'}', QStringLiteral("close brace")},   {u'"', QStringLiteral("quote")},
        {u'\'', QStringLiteral("apostrophe")},   {u'>', QStringLiteral("greater than")},
        {u'<', QStringLiteral("less than")},
    };
    return names;
}

// Symbols of two characters that have a name of their own.
QString pairName(QStringView pair)
{
    if (pair == u"--")
        return QStringLiteral("dash dash");
    if (pair == u"&&")
        return QStringLiteral("and and");
    if (pair == u">>")
        return QStringLiteral("double greater than");
    return {};
}

// The words of one shell word, or none when it cannot be said.
std::optional<QStringList> spokenToken(const QString& token)
{
    QStringList words;
    // A single dash starts a flag: its first letters are spelled when they are few or have no
    // vowel ("-la", "-lah", "-xzvf"), and said as a word otherwise ("-type", "-exec").
    const bool shortFlag = token.size() > 1 && token.startsWith(u'-') && token.at(1) != u'-';
    qsizetype i = 0;
    bool firstRun = true;
    while (i < token.size()) {
        const QChar c = token.at(i);
        if (isLetter(c)) {
            qsizetype end = i;
            while (end < token.size() && isLetter(token.at(end)))
                ++end;
            const QString run = token.mid(i, end - i).toLower();
            if (shortFlag && firstRun && i == 1 && (run.size() <= 3 || !hasVowel(run))) {
                for (const QChar letter : run)
                    words.append(QString(letter));
            } else {
                words.append(run);
            }
            firstRun = false;
            i = end;
            continue;
        }
        if (i + 1 < token.size()) {
            if (const QString pair = pairName(QStringView(token).mid(i, 2)); !pair.isEmpty()) {
                words.append(pair.split(u' '));
                i += 2;
                continue;
            }
        }
        const auto name = symbolNames().constFind(c);
        if (name == symbolNames().cend())
            return std::nullopt; // a digit, "+", "," or any character without a spoken name
        words.append(name->split(u' '));
        ++i;
    }
    return words;
}

} // namespace

QStringList SpokenCommandCorpus::spokenForms(const QString& commandLine)
{
    // A placeholder ("<folder>", "<user>@<host>") is replaced by a break: the user says what
    // goes there, which the corpus cannot know.
    static const QRegularExpression placeholder(QStringLiteral("<[A-Za-z0-9_ .-]+>"));
    QString line = commandLine;
    line.replace(placeholder, QStringLiteral(" \n "));
    QStringList forms;
    QStringList current;
    const auto flush = [&] {
        if (!current.isEmpty())
            forms.append(current.join(u' '));
        current.clear();
    };
    for (const QString& token : line.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts)) {
        const std::optional<QStringList> words = token == QLatin1String("\n") ? std::nullopt : spokenToken(token);
        if (!words) {
            flush();
            continue;
        }
        current.append(*words);
    }
    flush();
    return forms;
}

QStringList SpokenCommandCorpus::phrases(const QList<CommandDescription>& commands, const QList<CommandRecipe>& recipes,
                                         const QStringList& history)
{
    QStringList result = ShellDictationFormatter::spokenNames();
    result.append(DictationVocabulary::shellVocabulary());
    for (const CommandDescription& command : commands) {
        result.append(spokenForms(command.name));
        for (const CommandOption& option : command.options.value_or(QList<CommandOption>()))
            result.append(spokenForms(command.name + u' ' + option.flag));
        for (const QString& example : command.examples.value_or(QStringList()))
            result.append(spokenForms(example));
    }
    for (const CommandRecipe& recipe : recipes)
        result.append(spokenForms(recipe.command));

    // The user's own lines, the most frequent first; a tie goes to the line run last.
    QHash<QString, int> counts;
    QHash<QString, qsizetype> lastSeen;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QString line = history[i].simplified();
        if (line.isEmpty())
            continue;
        ++counts[line];
        lastSeen[line] = i;
    }
    QStringList lines = counts.keys();
    std::sort(lines.begin(), lines.end(), [&](const QString& a, const QString& b) {
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        return lastSeen[a] > lastSeen[b];
    });
    if (lines.size() > maximumHistoryLines)
        lines.resize(maximumHistoryLines);
    for (const QString& line : std::as_const(lines)) {
        const QStringList forms = spokenForms(line);
        for (int repeat = 0; repeat < std::min(counts[line], maximumHistoryRepeats); ++repeat)
            result.append(forms);
    }
    return result;
}
