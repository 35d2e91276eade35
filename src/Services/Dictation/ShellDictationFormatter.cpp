#include "Services/Dictation/ShellDictationFormatter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace {

struct Token {
    QString text;
    bool isSymbol = false;
};

const QString backslash = QStringLiteral("\\");
const QString doubleQuote = QStringLiteral("\"");
const QString apostrophe = QStringLiteral("'");

struct Tables {
    QHash<QString, QString> phraseSymbols{
        {QStringLiteral("dash dash"), QStringLiteral("--")},
        {QStringLiteral("double dash"), QStringLiteral("--")},
        {QStringLiteral("hyphen hyphen"), QStringLiteral("--")},
        {QStringLiteral("forward slash"), QStringLiteral("/")},
        {QStringLiteral("back slash"), backslash},
        {QStringLiteral("vertical bar"), QStringLiteral("|")},
        {QStringLiteral("and and"), QStringLiteral("&&")},
        {QStringLiteral("double ampersand"), QStringLiteral("&&")},
        {QStringLiteral("equal sign"), QStringLiteral("=")},
        {QStringLiteral("dollar sign"), QStringLiteral("$")},
        {QStringLiteral("percent sign"), QStringLiteral("%")},
        {QStringLiteral("at sign"), QStringLiteral("@")},
        {QStringLiteral("double greater than"), QStringLiteral(">>")},
        {QStringLiteral("append to"), QStringLiteral(">>")},
        {QStringLiteral("greater than"), QStringLiteral(">")},
        {QStringLiteral("redirect to"), QStringLiteral(">")},
        {QStringLiteral("less than"), QStringLiteral("<")},
        {QStringLiteral("open paren"), QStringLiteral("(")},
        {QStringLiteral("left paren"), QStringLiteral("(")},
        {QStringLiteral("close paren"), QStringLiteral(")")},
        {QStringLiteral("right paren"), QStringLiteral(")")},
        {QStringLiteral("open bracket"), QStringLiteral("[")},
        {QStringLiteral("close bracket"), QStringLiteral("]")},
        {QStringLiteral("open brace"), QStringLiteral("{")},
        {QStringLiteral("close brace"), QStringLiteral("}")},
        {QStringLiteral("double quote"), doubleQuote},
        {QStringLiteral("single quote"), apostrophe},
    };
    QHash<QString, QString> wordSymbols{
        {QStringLiteral("dash"), QStringLiteral("-")},       {QStringLiteral("hyphen"), QStringLiteral("-")},
        {QStringLiteral("minus"), QStringLiteral("-")},      {QStringLiteral("dot"), QStringLiteral(".")},
        {QStringLiteral("period"), QStringLiteral(".")},     {QStringLiteral("point"), QStringLiteral(".")},
        {QStringLiteral("slash"), QStringLiteral("/")},      {QStringLiteral("backslash"), backslash},
        {QStringLiteral("tilde"), QStringLiteral("~")},      {QStringLiteral("tilda"), QStringLiteral("~")},
        {QStringLiteral("pipe"), QStringLiteral("|")},       {QStringLiteral("ampersand"), QStringLiteral("&")},
        {QStringLiteral("star"), QStringLiteral("*")},       {QStringLiteral("asterisk"), QStringLiteral("*")},
        {QStringLiteral("wildcard"), QStringLiteral("*")},   {QStringLiteral("equals"), QStringLiteral("=")},
        {QStringLiteral("colon"), QStringLiteral(":")},      {QStringLiteral("semicolon"), QStringLiteral(";")},
        {QStringLiteral("underscore"), QStringLiteral("_")}, {QStringLiteral("dollar"), QStringLiteral("$")},
        {QStringLiteral("percent"), QStringLiteral("%")},    {QStringLiteral("caret"), QStringLiteral("^")},
        {QStringLiteral("hash"), QStringLiteral("#")},       {QStringLiteral("pound"), QStringLiteral("#")},
        {QStringLiteral("hashtag"), QStringLiteral("#")},    {QStringLiteral("quote"), doubleQuote},
        {QStringLiteral("apostrophe"), apostrophe},
    };
    QSet<QString> droppedPhrases{QStringLiteral("new line")};
    QSet<QString> droppedWords{QStringLiteral("newline"), QStringLiteral("enter"), QStringLiteral("return")};
    QSet<QString> prefixSymbols{QStringLiteral("-"), QStringLiteral("--"), QStringLiteral("~"), QStringLiteral("$"),
                                QStringLiteral("#"), QStringLiteral("("),  QStringLiteral("["), QStringLiteral("{"),
                                QStringLiteral("^"), QStringLiteral("%")};
    QSet<QString> infixSymbols{QStringLiteral("."), QStringLiteral("/"), backslash, QStringLiteral("_"),
                               QStringLiteral("="), QStringLiteral(":"), QStringLiteral("@")};
    QSet<QString> suffixSymbols{QStringLiteral(")"), QStringLiteral("]"), QStringLiteral("}")};
    QSet<QString> spacedSymbols{QStringLiteral("|"), QStringLiteral("&"), QStringLiteral("&&"), QStringLiteral(">"),
                                QStringLiteral(">>"), QStringLiteral("<"), QStringLiteral(";"), QStringLiteral("*")};
    QSet<QString> allSymbols;
    QSet<QString> caseCarryingSymbols{QStringLiteral("$"), QStringLiteral("/"), QStringLiteral("~")};
    QSet<QString> caseCarryingWords{QStringLiteral("export"), QStringLiteral("unset")};
    QSet<QString> gitSubcommands{
        QStringLiteral("status"), QStringLiteral("commit"), QStringLiteral("push"),   QStringLiteral("pull"),
        QStringLiteral("checkout"), QStringLiteral("branch"), QStringLiteral("add"),  QStringLiteral("log"),
        QStringLiteral("diff"),   QStringLiteral("stash"),  QStringLiteral("merge"),  QStringLiteral("rebase"),
        QStringLiteral("clone"),  QStringLiteral("fetch"),  QStringLiteral("init"),   QStringLiteral("remote"),
        QStringLiteral("reset"),  QStringLiteral("tag"),    QStringLiteral("switch"), QStringLiteral("restore")};

    Tables()
    {
        allSymbols = prefixSymbols + infixSymbols + suffixSymbols + spacedSymbols;
        allSymbols.insert(doubleQuote);
        allSymbols.insert(apostrophe);
    }
};

// Built once, thread-safely, on first use.
const Tables& tables()
{
    static const Tables instance;
    return instance;
}

// The first code point of the last user-perceived character is what classifies it; for the
// terminators and the letters and digits before them that is the last code point.
char32_t lastCodePoint(const QString& text, qsizetype end)
{
    if (end <= 0)
        return 0;
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(end - 2), last);
    return last.unicode();
}

bool isLetter(char32_t c) { return QChar::isLetter(c); }
bool isLetterOrNumber(char32_t c) { return QChar::isLetter(c) || QChar::isNumber(c); }

QString stripTrailingTerminator(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar last = text.back();
    if (last != u'.' && last != u',' && last != u'?' && last != u'!')
        return text;
    const qsizetype rest = text.size() - 1;
    if (rest == 0 || !isLetterOrNumber(lastCodePoint(text, rest)))
        return text;
    return text.left(rest);
}

QList<Token> substituteSymbols(const QStringList& words)
{
    const Tables& t = tables();
    QList<Token> tokens;
    const auto phraseAt = [&](qsizetype position, qsizetype length) {
        QStringList parts;
        for (qsizetype i = 0; i < length; ++i)
            parts.append(words[position + i].toLower());
        return parts.join(u' ');
    };
    qsizetype position = 0;
    while (position < words.size()) {
        bool matched = false;
        for (qsizetype length : {3, 2}) {
            if (words.size() - position < length)
                continue;
            const QString phrase = phraseAt(position, length);
            if (t.droppedPhrases.contains(phrase)) {
                matched = true;
            } else if (const auto found = t.phraseSymbols.constFind(phrase); found != t.phraseSymbols.cend()) {
                tokens.append({*found, true});
                matched = true;
            }
            if (matched) {
                position += length;
                break;
            }
        }
        if (matched)
            continue;
        const QString& word = words[position++];
        const QString lower = word.toLower();
        if (t.droppedWords.contains(lower))
            continue;
        if (const auto found = t.wordSymbols.constFind(lower); found != t.wordSymbols.cend()) {
            tokens.append({*found, true});
            continue;
        }
        if (t.allSymbols.contains(word)) {
            tokens.append({word, true});
            continue;
        }
        bool keepsCase = false;
        if (!tokens.isEmpty()) {
            const Token& previous = tokens.back();
            keepsCase = previous.isSymbol ? t.caseCarryingSymbols.contains(previous.text)
                                          : t.caseCarryingWords.contains(previous.text.toLower());
        }
        tokens.append({keepsCase ? word : lower, false});
    }
    return tokens;
}

bool isSpelledLetter(const Token& token)
{
    if (token.isSymbol || token.text.isEmpty())
        return false;
    const qsizetype size = token.text.size();
    if (size == 1)
        return isLetter(token.text.front().unicode());
    if (size == 2 && token.text.front().isHighSurrogate() && token.text.back().isLowSurrogate())
        return isLetter(QChar::surrogateToUcs4(token.text.front(), token.text.back()));
    return false;
}

QList<Token> joinSpelledLetters(const QList<Token>& tokens)
{
    QList<Token> result;
    QString run;
    int runLength = 0;
    const auto flush = [&] {
        if (runLength > 0)
            result.append({run, false});
        run.clear();
        runLength = 0;
    };
    for (const Token& token : tokens) {
        if (isSpelledLetter(token)) {
            run += token.text;
            ++runLength;
            continue;
        }
        flush();
        result.append(token);
    }
    flush();
    return result;
}

void repairGitPrefix(QList<Token>& tokens)
{
    if (tokens.size() < 2 || tokens[0].isSymbol || tokens[1].isSymbol)
        return;
    if (tokens[0].text.toLower() == QLatin1String("get") && tables().gitSubcommands.contains(tokens[1].text.toLower()))
        tokens[0].text = QStringLiteral("git");
}

// Whether a symbol begins a command: the start of the line and what follows a separator.
bool separatesCommands(const Token& token)
{
    static const QSet<QString> separators{QStringLiteral("|"), QStringLiteral("&"), QStringLiteral("&&"),
                                          QStringLiteral(";")};
    return token.isSymbol && separators.contains(token.text);
}

// Whether the infix symbol at `index` begins a path after a word rather than joining two: a
// "/" right after the command's name ("cd slash tmp" is `cd /tmp`), and a "." that the
// next token does not continue as a name ("cd dot dot" is `cd ..`, "git add dot" is
// `git add .`, while "file dot txt" stays `file.txt`). Joined to the word, either would make
// another command or another argument.
bool beginsPath(const QList<Token>& tokens, qsizetype index)
{
    const Token& token = tokens[index];
    if (index == 0 || tokens[index - 1].isSymbol)
        return false;
    if (token.text == QLatin1String("/"))
        return index == 1 || separatesCommands(tokens[index - 2]);
    if (token.text == QLatin1String(".")) {
        if (index + 1 == tokens.size())
            return true;
        const Token& next = tokens[index + 1];
        return next.isSymbol && (next.text == QLatin1String(".") || next.text == QLatin1String("/"));
    }
    return false;
}

QString join(const QList<Token>& tokens)
{
    const Tables& t = tables();
    QString line;
    bool previousAllowsSpaceAfter = false;
    bool doubleQuoteOpen = false;
    bool apostropheOpen = false;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        bool before = true;
        bool after = true;
        if (token.isSymbol) {
            const QString& s = token.text;
            if (s == doubleQuote || s == apostrophe) {
                bool& open = s == doubleQuote ? doubleQuoteOpen : apostropheOpen;
                open = !open;
                before = open;
                after = !open;
            } else if (s == QLatin1String("@") || t.infixSymbols.contains(s)) {
                before = beginsPath(tokens, index);
                after = false;
            } else if (t.prefixSymbols.contains(s)) {
                after = false;
            } else if (t.suffixSymbols.contains(s)) {
                before = false;
            }
        }
        if (!line.isEmpty() && previousAllowsSpaceAfter && before)
            line += u' ';
        line += token.text;
        previousAllowsSpaceAfter = after;
    }
    return line;
}

} // namespace

QString ShellDictationFormatter::format(const QString& transcript)
{
    const QString text = stripTrailingTerminator(transcript.trimmed());
    if (text.isEmpty())
        return {};
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words.append(current);

    QList<Token> tokens = joinSpelledLetters(substituteSymbols(words));
    repairGitPrefix(tokens);
    const QString line = join(tokens).split(u' ', Qt::SkipEmptyParts).join(u' ');
    if (!tokens.isEmpty() && !tokens.back().isSymbol)
        return stripTrailingTerminator(line);
    return line;
}

QStringList ShellDictationFormatter::spokenNames()
{
    const Tables& t = tables();
    QStringList names = t.phraseSymbols.keys() + t.wordSymbols.keys() + t.droppedPhrases.values() + t.droppedWords.values();
    names.sort();
    return names;
}
