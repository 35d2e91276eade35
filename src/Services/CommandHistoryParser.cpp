#include "Services/CommandHistoryParser.h"

#include "Platform/Clock.h"
#include "Platform/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCommandHistoryParser, "Quillora.CommandHistoryParser")

namespace {

constexpr char metaByte = '\x83';

// True when the code point at `index` joins the character before it into one user-perceived
// character (a combining mark, a joiner, a variation selector or an emoji modifier). An
// operator or quote character followed by one of these is not that operator.
bool extendsCharacter(QStringView text, qsizetype index)
{
    if (index >= text.size())
        return false;
    char32_t codePoint = text[index].unicode();
    if (QChar::isHighSurrogate(codePoint) && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(text[index], text[index + 1]);
    if (codePoint < 0x300)
        return false;
    if (codePoint == 0x200C || codePoint == 0x200D || (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF))
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}

// True when `text` holds the ASCII character `c` on its own at `index`.
bool bareAt(QStringView text, qsizetype index, char16_t c)
{
    return index < text.size() && text[index] == c && !extendsCharacter(text, index + 1);
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLineBreakByte(char c)
{
    return c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAscii(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// The number before the first colon of an extended record: the whole text must be a finite
// floating-point number, without white space around it.
std::optional<double> parseSeconds(QStringView text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Beyond this the value is no plausible date (and would overflow milliseconds).
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e12)
        return std::nullopt;
    return value;
}

} // namespace

// Gathers entries while the lines are walked from the newest to the oldest, and stops
// wanting more once maxEntries are collected.
class CommandHistoryParser::Collector {
public:
    // The list grows with the lines found: room for maxEntries up front would cost every
    // short history the memory of the longest.
    explicit Collector(QDateTime now)
        : m_now(std::move(now))
    {
    }

    bool isFull() const { return m_entries.size() >= static_cast<size_t>(maxEntries); }

    // One physical line of the history, the lines coming from the newest to the oldest. zsh
    // writes a command that spans several lines with a backslash at the end of every line but
    // its last; such a line is joined (the backslash becoming a line break) with the lines
    // after it, which are held back until the line that begins the command is seen.
    void addLine(QStringView line)
    {
        if (line.endsWith(u'\\')) {
            const QStringView head = line.chopped(1);
            m_held = m_held ? head.toString() + QLatin1Char('\n') + *m_held : head.toString();
            return;
        }
        flushHeld();
        m_held = line.toString();
    }

    // The command held back, if any, becomes an entry.
    void flushHeld()
    {
        if (!m_held)
            return;
        const QString command = std::move(*m_held);
        m_held.reset();
        if (!isFull())
            addCommand(command);
    }

    // One history record: a command, plain or in the extended format.
    void addCommand(QStringView line)
    {
        if (line.isEmpty())
            return;
        QDateTime timestamp = m_now;
        QStringView command = line;
        if (line.startsWith(u": ")) {
            const QStringView rest = line.sliced(2);
            const qsizetype colon = rest.indexOf(u':');
            if (colon >= 0) {
                if (const auto seconds = parseSeconds(rest.first(colon))) {
                    timestamp = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), Qt::UTC);
                    const qsizetype semicolon = rest.indexOf(u';', colon + 1);
                    if (semicolon >= 0)
                        command = rest.sliced(semicolon + 1);
                }
            }
        }
        // A command typed with a leading blank is one the user wanted kept out of history.
        if (command.startsWith(u' '))
            return;
        command = command.trimmed();
        if (command.isEmpty() || command.startsWith(u'#'))
            return;
        const QString raw = command.toString();
        m_entries.push_back(CommandEntry{tokenize(raw), raw, QString(), timestamp});
    }

    // A decoded line that may still hold the line breaks that are not bytes of their own
    // (U+0085, U+2028, U+2029); its parts are added from the last to the first.
    void addText(QStringView text)
    {
        qsizetype end = text.size();
        for (qsizetype i = text.size() - 1; i >= -1 && !isFull(); --i) {
            if (i == -1 || isLineBreak(text[i].unicode())) {
                addLine(text.sliced(i + 1, end - i - 1));
                end = i;
            }
        }
    }

    std::vector<CommandEntry> take()
    {
        flushHeld();
        std::reverse(m_entries.begin(), m_entries.end());
        return std::move(m_entries);
    }

private:
    QDateTime m_now;
    std::vector<CommandEntry> m_entries;
    // The lines after the one being read that belong to the same command.
    std::optional<QString> m_held;
};

CommandHistoryParser::CommandHistoryParser(const Clock* clock)
    : m_clock(clock)
{
}

std::vector<CommandEntry> CommandHistoryParser::parseFile(const QString& path) const
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        qCCritical(lcCommandHistoryParser, "Failed to read history file: %s", qUtf8Printable(file.errorString()));
        return {};
    }

    Collector collector(m_clock ? m_clock->now() : Clock::system().now());
    int skipped = 0;
    qsizetype end = bytes.size();
    for (qsizetype i = bytes.size() - 1; i >= -1 && !collector.isFull(); --i) {
        if (i != -1 && !isLineBreakByte(bytes[i]))
            continue;
        const qsizetype start = i + 1;
        const qsizetype length = end - start;
        end = i;
        if (length == 0)
            continue;
        const char* data = bytes.constData() + start;
        if (isAscii(data, length)) {
            collector.addText(QString::fromLatin1(data, length));
            continue;
        }
        const QByteArray line(data, length);
        std::optional<QString> text;
        if (line.contains(metaByte))
            text = Utf8::decodeStrict(unmetafy(line));
        // A line written by something other than zsh may hold 0x83 as an ordinary UTF-8
        // continuation byte.
        if (!text)
            text = Utf8::decodeStrict(line);
        if (!text) {
            ++skipped;
            continue;
        }
        collector.addText(*text);
    }
    if (skipped > 0)
        qCInfo(lcCommandHistoryParser, "Skipped %d history line(s) that are not UTF-8", skipped);
    return collector.take();
}

std::vector<CommandEntry> CommandHistoryParser::parseContent(QStringView content) const
{
    Collector collector(m_clock ? m_clock->now() : Clock::system().now());
    collector.addText(content);
    return collector.take();
}

QByteArray CommandHistoryParser::unmetafy(const QByteArray& line)
{
    QByteArray result;
    result.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == metaByte && i + 1 < line.size()) {
            result.append(static_cast<char>(line[i + 1] ^ 0x20));
            ++i;
        } else {
            result.append(line[i]);
        }
    }
    return result;
}

QStringList CommandHistoryParser::tokenize(QStringView line)
{
    QStringList tokens;
    for (Token& token : tokenizeWithSpans(line))
        tokens.append(std::move(token.text));
    return tokens;
}

std::vector<CommandHistoryParser::Token> CommandHistoryParser::tokenizeWithSpans(QStringView line, qsizetype* unclosedWordStart)
{
    std::vector<Token> tokens;
    QString word;
    qsizetype wordStart = -1;
    bool inSingleQuotes = false;
    bool inDoubleQuotes = false;
    // Ends the word being collected at `end` (the first character after it in the line).
    const auto flush = [&](qsizetype end) {
        if (!word.isEmpty())
            tokens.push_back({word, wordStart, end});
        word.clear();
        wordStart = -1;
    };
    const auto begin = [&](qsizetype i) {
        if (wordStart < 0)
            wordStart = i;
    };
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto continuesLine = [&](qsizetype i) { return i + 1 < line.size() && isLineBreak(line[i + 1].unicode()); };
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line[i];
        if (inSingleQuotes) {
            if (bareAt(line, i, u'\''))
                inSingleQuotes = false;
            else
                word.append(c);
            continue;
        }
        if (inDoubleQuotes) {
            if (bareAt(line, i, u'"')) {
                inDoubleQuotes = false;
            } else if (bareAt(line, i, u'\\') && i + 1 < size) {
                // A backslash before a line break joins the lines: both disappear.
                if (!isLineBreak(line[i + 1].unicode()))
                    word.append(line[i + 1]);
                ++i;
            } else {
                word.append(c);
            }
            continue;
        }
        if (c.unicode() >= 0x80 || !bareAt(line, i, c.unicode())) {
            begin(i);
            word.append(c);
            continue;
        }
        switch (c.unicode()) {
        case u'\'':
            flush(i);
            begin(i);
            inSingleQuotes = true;
            break;
        case u'"':
            flush(i);
            begin(i);
            inDoubleQuotes = true;
            break;
        case u' ':
        case u'\t': flush(i); break;
        case u'\\':
            // A line continuation (backslash, line break) separates words like a blank.
            if (continuesLine(i)) {
                flush(i);
                ++i;
                break;
            }
            begin(i);
            word.append(c);
            break;
        case u';':
            flush(i);
            tokens.push_back({QString(c), i, i + 1});
            break;
        case u'|':
        case u'&':
        case u'>':
        case u'<': {
            // A redirection is one word: the descriptor number written right before it
            // ("2>&1"), the operator itself, and the descriptor it duplicates ("&1", "&-").
            qsizetype start = i;
            const QStringView written = wordStart < 0 ? QStringView() : line.sliced(wordStart, i - wordStart);
            if ((c == u'>' || c == u'<') && !written.isEmpty() && std::all_of(written.begin(), written.end(), isDigit)) {
                start = wordStart;
                word.clear();
                wordStart = -1;
            } else {
                flush(i);
            }
            qsizetype end = i + 1;
            const auto next = [&](char16_t wanted) {
                if (!bareAt(line, end, wanted))
                    return false;
                ++end;
                return true;
            };
            bool duplicates = false;
            if (c == u'|') {
                next(u'&');
            } else if (c == u'&') {
                if (!next(u'&') && next(u'>'))
                    next(u'>');
            } else if (c == u'>') {
                if (next(u'&'))
                    duplicates = true;
                else if (next(u'>'))
                    next(u'&');
                else
                    next(u'|');
            } else {
                if (next(u'<')) {
                    if (!next(u'<'))
                        next(u'-');
                } else if (next(u'&')) {
                    duplicates = true;
                } else {
                    next(u'>');
                }
            }
            if (duplicates && !next(u'-')) {
                while (end < size && isDigit(line[end]) && !extendsCharacter(line, end + 1))
                    ++end;
            }
            tokens.push_back({line.sliced(start, end - start).toString(), start, end});
            i = end - 1;
            break;
        }
        default:
            begin(i);
            word.append(c);
        }
    }
    if (unclosedWordStart)
        *unclosedWordStart = inSingleQuotes || inDoubleQuotes ? wordStart : -1;
    flush(size);
    return tokens;
}
