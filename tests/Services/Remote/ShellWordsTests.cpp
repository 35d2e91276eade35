/*
 * Tests shell words in both directions: splitting a command line, finding which word is the
 * program, and quoting a word so that a shell reads it back unchanged. Tables pin the single
 * rules, then random words go through quoting and splitting, and at last through bash and zsh
 * themselves. The generators have fixed seeds, so a failing word turns up again on the next run.
 * The last test starts real processes and needs both shells installed.
 */
#include "Services/Remote/ShellWords.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>

namespace {

// Literals are read as UTF-8, so the two bytes \xC3\xA9 become one character of the expected word.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* w : list)
        result.append(QString::fromUtf8(w));
    return result;
}

} // namespace

TEST(ShellWordsSplit, FollowsQuotesEscapesAndSeparators)
{
    struct Case {
        const char* line;
        QStringList expected;
    };
    // Quotes make a word even when empty, so '' gives one empty word while blanks give none. A
    // quote left open ends with the line, and a lone backslash at the end vanishes. An unknown
    // escape loses its backslash in double quotes (\q gives q) but keeps it in $'…'. Nothing is
    // expanded: $HOME, ~ and ; stay as typed.
    const Case cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"a  b", words({"a", "b"})},
        {"a\tb\nc", words({"a", "b", "c"})},
        {"a\rb", words({"a\rb"})},
        {"''", words({""})},
        {"a '' b", words({"a", "", "b"})},
        {"a'b c'd", words({"ab cd"})},
        {"x\"y z\"", words({"xy z"})},
        {"'abc", words({"abc"})},
        {"\"a b", words({"a b"})},
        {"a\\ b", words({"a b"})},
        {"'a\\b'", words({"a\\b"})},
        {"\"a\\\"b\"", words({"a\"b"})},
        {"\"a\\qb\"", words({"aqb"})},
        {"\\", {}},
        {"a\\", words({"a"})},
        {"'it'\\''s'", words({"it's"})},
        {"echo $HOME ~/x a;b|c", words({"echo", "$HOME", "~/x", "a;b|c"})},
        {"\"a\\", words({"a"})},
        // $'…' reads the escapes that quoting writes for control characters.
        {"$'a\\001b\\047\\041\\\\'", words({"a\001b'!\\"})},
        {"x$'\\303\\251'y", words({"x\xC3\xA9y"})},
        {"$'\\n\\t\\x41\\u00e9\\q'", words({"\n\tA\xC3\xA9\\q"})},
        {"$\"a\"", words({"$a"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellWords::split(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(ShellWordsProgram, SkipsAssignmentsWrappersAndEnvOptions)
{
    struct Case {
        QStringList words;
        std::optional<qsizetype> expected;
    };
    // The number is the index of the program: in "env -i A=1 ssh" the wrapper, its option and the
    // assignment are passed over, giving 3. Options are skipped after env alone, without their
    // arguments, so "time -p ssh" gives 1 and "env -u NAME ssh" gives 2. An assignment needs a
    // valid name before the equals sign, which "1A", "A-B" and an empty name are not.
    const Case cases[] = {
        {{}, std::nullopt},
        {words({"FOO=1", "BAR=2", "ssh", "host"}), 2},
        {words({"env", "-i", "A=1", "ssh"}), 3},
        {words({"command", "exec", "time", "ssh"}), 3},
        {words({"env", "env", "ssh"}), 2},
        {words({"env"}), std::nullopt},
        {words({"env", "-i"}), std::nullopt},
        {words({"sudo", "ssh", "h"}), 0},
        {words({"1A=x", "ssh"}), 0},
        {words({"=x", "ssh"}), 0},
        {words({"-v", "ssh"}), 0},
        {words({"time", "-p", "ssh"}), 1},
        {words({"env", "-u", "NAME", "ssh"}), 2},
        {words({"\xC3\xA9t\xC3\xA9" "2=1", "noglob", "nocorrect", "builtin", "ssh"}), 4},
        {words({"A-B=1", "ssh"}), 0},
        {words({"Command", "ssh"}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellWords::indexOfProgram(c.words), c.expected) << c.words.join(QLatin1Char(' ')).toStdString();
}

TEST(ShellWordsQuoted, KeepsSafeWordsAndQuotesTheRest)
{
    struct Case {
        const char* word;
        const char* expected;
    };
    // Three forms come out: the bare word, single quotes, and $'…' as soon as a control character
    // is present. In single quotes an apostrophe closes the quotes, stands escaped and opens them
    // again. In $'…' the octal escapes have three digits, the most a shell reads, so a digit that
    // follows cannot be taken into them.
    const Case cases[] = {
        {"", "''"},
        {"abc/d-1.txt", "abc/d-1.txt"},
        {"user@host:22,a+b=c%_", "user@host:22,a+b=c%_"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"~/x", "'~/x'"},
        {"$HOME", "'$HOME'"},
        {"\xC3\xA9", "'\xC3\xA9'"},
        {"a!b", "'a!b'"},
        // Control characters never travel as themselves.
        {"a\nb", "$'a\\012b'"},
        {"\x1b[31m'!\\", "$'\\033[31m\\047\\041\\\\'"},
        {"\x7f", "$'\\177'"},
        {"\xC2\x85" "x", "$'\\302\\205x'"}, // U+0085, a C1 control
        {"\xC3\xA9\x01", "$'\xC3\xA9\\001'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellWords::quoted(QString::fromUtf8(c.word)), QString::fromUtf8(c.expected)) << c.word;

    // Bytes that do not form UTF-8 are escaped one by one: 0xFF becomes \377, and the final 0xC3,
    // which lacks its second byte, becomes \303.
    EXPECT_EQ(ShellWords::quotedBytes(QByteArray("a\xFF" "b\xC3")), QByteArray("$'a\\377b\\303'"));
    EXPECT_EQ(ShellWords::quotedBytes(QByteArray("\xE0\x80\x80")), QByteArray("$'\\340\\200\\200'")); // overlong
}

TEST(ShellWordsQuoted, SplitReadsEveryQuotedWordBack)
{
    std::mt19937 random(20240611);
    const char32_t pool[] = {'a', 'Z', '0', ' ', '\t', '\n', '\r', '\'', '"', '\\', '$', '!', '`', '~', '*',
                             ';', '|', '&', '(', '#', '=', '@', 0x01, 0x1B, 0x7F, 0x85, 0x9F, 0xE9, 0x276F, 0x1F600, 0xFEFF};
    for (int n = 0; n < 2000; ++n) {
        QString word;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i) {
            const char32_t c = pool[random() % std::size(pool)];
            // A QChar holds 16 bits, so 0x1F600 has to go in as the pair D83D DE00.
            word.append(QChar::requiresSurrogates(c) ? (QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c)))
                                                     : QString(QChar(static_cast<char16_t>(c))));
        }
        const QString quoted = ShellWords::quoted(word);
        for (const QChar c : quoted)
            ASSERT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
                << "control character typed for " << word.toStdString();
        // An empty word has to come back as a list with one empty string, not as an empty list.
        ASSERT_EQ(ShellWords::split(quoted), QStringList{word}) << quoted.toStdString();
    }
}

// Real shells read every quoted word back byte for byte, non-UTF-8 bytes and control bytes
// included (NUL aside, which no shell word can hold).
TEST(ShellWordsQuoted, BashAndZshReadEveryQuotedWordBack)
{
    std::mt19937 random(7);
    const char fixed[] = {' ', '\t', '\n', '\r', '\'', '"', '\\', '$', '!', '`', '~', '*', '?', '[', ';', '&',
                          '|', '<', '>', '(', ')', '{', '}', '#', '%', '^', '=', 'a', 'Z', '0', '-', '.'};
    QList<QByteArray> samples;
    // printf applies its format again for each further argument, so the words come out one after
    // another, each ended by a NUL. No word can contain that byte, which makes the output easy to
    // cut apart.
    QByteArray script = "printf '%s\\0'";
    for (int n = 0; n < 400; ++n) {
        QByteArray word;
        const int length = int(random() % 10);
        for (int i = 0; i < length; ++i) {
            switch (random() % 4) {
            // The remainder is at most 30, so the byte lies between 1 and 31.
            case 0: word.append(char(1 + random() % 0x1F)); break;          // C0 controls, no NUL
            // Adds 0 to 0x80, which covers 0x7F to 0xFF and often leaves bytes that are not valid
            // UTF-8.
            case 1: word.append(char(0x7F + random() % 0x81)); break;       // DEL and bytes >= 0x80
            // The length is 2 or 4, which takes é alone or both characters and never cuts one in
            // half.
            case 2: word.append("\xC3\xA9\xC2\x9B", 2 + 2 * int(random() % 2)); break; // é, C1 CSI
            default: word.append(fixed[random() % sizeof(fixed)]); break;
            }
        }
        samples.append(word);
        script += ' ' + ShellWords::quotedBytes(word);
    }
    QByteArray expected;
    for (const QByteArray& word : samples)
        expected += word + '\0';

    for (const char* shell : {"bash", "zsh"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(shell));
        if (program.isEmpty()) {
            ADD_FAILURE() << shell << " is not installed";
            continue;
        }
        QProcess process;
        process.setProgram(program);
        // The conversion loses nothing, because quotedBytes has already written invalid bytes as
        // octal digits. A raw one would turn into U+FFFD here.
        process.setArguments({QStringLiteral("-c"), QString::fromUtf8(script)});
        process.start();
        ASSERT_TRUE(process.waitForFinished(30000)) << shell;
        EXPECT_EQ(process.exitCode(), 0) << shell << process.readAllStandardError().toStdString();
        const QByteArray output = process.readAllStandardOutput();
        // Must hold before the loop below indexes the pieces: split gives one piece more than
        // there are NULs, so each sample then has its counterpart.
        ASSERT_EQ(output.count('\0'), samples.size()) << shell;
        const QList<QByteArray> got = output.split('\0');
        for (qsizetype i = 0; i < samples.size(); ++i)
            EXPECT_EQ(got[i], samples[i]) << shell << " word " << i << " quoted as " << ShellWords::quotedBytes(samples[i]).toStdString();
        EXPECT_EQ(output, expected) << shell;
    }
}
