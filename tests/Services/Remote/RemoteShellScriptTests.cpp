/*
 * Checks the text that is typed into a remote shell, byte for byte where the shell depends on it.
 * The order of use is the loader line, then the payload lines it reads up to a lone ".", then
 * operation lines that call the command __qx_op defined by the payload, with upload data cut like
 * the payload. Other tests cover the tokens, the script files and the removal of echoed data from
 * terminal output. Most work on strings in memory; only the script lookup touches files.
 */
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/ShellWords.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Leaving the function closes the file and so flushes it, which lets a test read the script right
// afterwards. A failed open ends only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(RemoteShellScript, MakesFreshLowercaseHexTokens)
{
    // The star lets the empty token of length 0 match; the size is checked separately.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    for (const int length : {0, 1, 8, 32}) {
        const QString token = RemoteShellScript::makeToken(length);
        EXPECT_EQ(token.size(), length);
        EXPECT_TRUE(hex.match(token).hasMatch()) << token.toStdString();
    }
    // At 32 digits an accidental match has a chance of 1 in 2^128, so equal tokens mean a broken
    // generator.
    EXPECT_NE(RemoteShellScript::makeToken(32), RemoteShellScript::makeToken(32));
}

TEST(RemoteShellScript, BuildsTheLoaderLine)
{
    const QByteArray line = RemoteShellScript::loaderLine(QStringLiteral("0123abcd"));
    EXPECT_EQ(line.size(), 430);
    // With neither version variable set, the line only reports unsupported. Otherwise it reports
    // ready, joins the lines it reads until ".", decodes them and evaluates the result; "base64
    // -D" is the fallback where -d fails. The report comes before the reading, so the sender knows
    // when to start. The raw strings need the delimiter x because the shell text itself contains a
    // parenthesis followed by a quote.
    EXPECT_EQ(line,
              QByteArray(R"x( case "${ZSH_VERSION-}${BASH_VERSION-}" in '') printf '\033]1337;QuilloraRL=%s;st=unsupported\007' 0123abcd;; )x"
                         R"x(*) __qx_p=; printf '\033]1337;QuilloraRL=%s;st=ready;sh=%s\007' 0123abcd "${ZSH_VERSION:+zsh}${BASH_VERSION:+bash}"; )x"
                         R"x(while IFS= read -r __qx_l; do [ "$__qx_l" = . ] && break; __qx_p=$__qx_p$__qx_l; done; )x"
                         R"x(eval "$(printf %s "$__qx_p" | { command base64 -d 2>/dev/null || command base64 -D; })"; )x"
                         "unset __qx_p __qx_l;; esac\r"));
}

TEST(RemoteShellScript, CutsDataIntoLinesOf76)
{
    struct Case {
        int bytes;
        QList<int> lineLengths; // without the line feed
    };
    // Base64 makes 4 characters of each 3 bytes, so 57 bytes fill a line of 76 exactly and byte 58
    // starts a second line of 4. No data gives no line at all, not an empty one.
    const Case cases[] = {{0, {}}, {1, {4}}, {3, {4}}, {57, {76}}, {58, {76, 4}}, {59, {76, 4}}, {60, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
    for (const Case& c : cases) {
        QByteArray data;
        for (int i = 0; i < c.bytes; ++i)
            data.append(char(i * 37));
        const QByteArrayList lines = RemoteShellScript::dataLines(data);
        QList<int> lengths;
        for (const QByteArray& line : lines) {
            ASSERT_TRUE(line.endsWith('\n'));
            lengths.append(int(line.size() - 1));
        }
        EXPECT_EQ(lengths, c.lineLengths) << c.bytes;
        // fromBase64() skips characters outside its alphabet, so the line feeds can stay in.
        EXPECT_EQ(QByteArray::fromBase64(lines.join()), data) << c.bytes;
        EXPECT_EQ(RemoteShellScript::dataBlock(data), lines.join()) << c.bytes;
    }
}

TEST(RemoteShellScript, BuildsThePayload)
{
    // The accented letter shows that the script is encoded as UTF-8 before base64: it must come
    // back as the two bytes C3 A9.
    const QString script = QStringLiteral("echo caf\u00E9\n");
    const QByteArrayList lines =
        RemoteShellScript::payloadLines(script, QStringLiteral("00112233445566778899aabbccddeeff"), QStringLiteral("deadbeef"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), QByteArray(".\n"));
    QByteArray base64;
    // Stops before the last line, the "." that ends the loader's reading and is not part of the
    // base64.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith('\n'));
        // 76 characters and the line feed.
        EXPECT_LE(lines[i].size(), 77);
        base64 += lines[i].chopped(1);
    }
    // Key and boot value are assigned ahead of the script text, so the script can use them from
    // its first line.
    EXPECT_EQ(QByteArray::fromBase64(base64),
              QByteArray("__qx_key=00112233445566778899aabbccddeeff\n__qx_boot=deadbeef\necho caf\xC3\xA9\n"));
}

TEST(RemoteShellScript, BuildsOperationLinesWithPathsInBase64)
{
    // A space, a semicolon and a command substitution would each change the command if typed
    // plainly. The base64 alphabet contains nothing the shell treats specially, so the path
    // arrives as one word.
    const QString path = QStringLiteral("/home/al/a b;$(rm -rf ~)\u00E9");
    const QByteArray b64 = path.toUtf8().toBase64();
    EXPECT_EQ(RemoteShellScript::listingLine(QStringLiteral("0a1b2c3d"), path), " __qx_op ls 0a1b2c3d " + b64 + "\r");
    EXPECT_EQ(RemoteShellScript::downloadLine(QStringLiteral("0a1b2c3d"), path), " __qx_op dl 0a1b2c3d " + b64 + "\r");
    EXPECT_EQ(RemoteShellScript::receiveLine(QStringLiteral("0a1b2c3d"), path, 0), " __qx_op recv 0a1b2c3d " + b64 + " 0\r");
    EXPECT_EQ(RemoteShellScript::receiveLine(QStringLiteral("0a1b2c3d"), path, 1234567), " __qx_op recv 0a1b2c3d " + b64 + " 1234567\r");

    const QByteArray line = RemoteShellScript::listingLine(QStringLiteral("0a1b2c3d"), path);
    // The closing carriage return is removed first, or it would stay in the text to be split. The
    // leading space must not produce an empty first word.
    EXPECT_EQ(ShellWords::split(QString::fromLatin1(line.chopped(1))),
              (QStringList{QStringLiteral("__qx_op"), QStringLiteral("ls"), QStringLiteral("0a1b2c3d"), QString::fromLatin1(b64)}));
}

using RemoteShellScriptDeathTest = ::testing::Test;

TEST_F(RemoteShellScriptDeathTest, RefusesValuesThatAreNotLowercaseHex)
{
    // "fast" forks without running main() again, so no second test home is made (and left
    // behind by the aborted child).
    GTEST_FLAG_SET(death_test_style, "fast");
    // The second argument is a pattern looked for in what the dying process writes to stderr, so
    // these tests also tie down the wording of the message.
    EXPECT_DEATH(RemoteShellScript::loaderLine(QStringLiteral("12;reboot")), "hexadecimal");
    EXPECT_DEATH(RemoteShellScript::loaderLine(QStringLiteral("ABCDEF01")), "hexadecimal");
    EXPECT_DEATH(RemoteShellScript::payloadLines(QString(), QStringLiteral("$(x)"), QStringLiteral("00")), "hexadecimal");
    // An empty token is refused too, although it contains no wrong digit.
    EXPECT_DEATH(RemoteShellScript::payloadLines(QString(), QStringLiteral("00"), QString()), "hexadecimal");
    EXPECT_DEATH(RemoteShellScript::listingLine(QStringLiteral("1 2"), QStringLiteral("/")), "hexadecimal");
    EXPECT_DEATH(RemoteShellScript::makeToken(-1), "negative");
}

TEST(RemoteShellScript, FindsOnlyTheScriptOfTheShell)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("quillora_remote.zsh")), "print zsh\n");
    EXPECT_EQ(RemoteShellScript::script(RemoteShellScript::Shell::Zsh, folder.path()), QStringLiteral("print zsh\n"));
    // Only the zsh script exists so far; a missing file must give nothing rather than the other
    // shell's script.
    EXPECT_FALSE(RemoteShellScript::script(RemoteShellScript::Shell::Bash, folder.path()).has_value());
    writeFile(folder.filePath(QStringLiteral("quillora_remote.bash")), "echo \xFF\n");
    // The file now exists, but the byte FF cannot occur in UTF-8, so the script is refused instead
    // of being loaded with a replacement character.
    EXPECT_FALSE(RemoteShellScript::script(RemoteShellScript::Shell::Bash, folder.path()).has_value());

    // Both scripts ship with the application.
    for (const auto shell : {RemoteShellScript::Shell::Zsh, RemoteShellScript::Shell::Bash}) {
        // Without a folder argument the lookup uses the application's own scripts.
        const auto shipped = RemoteShellScript::script(shell);
        ASSERT_TRUE(shipped.has_value());
        EXPECT_TRUE(shipped->contains(QLatin1String("__qx_op")));
    }
}

namespace {

TEST(RemoteShellScriptDataBlock, aFileEncodesPieceByPieceAsTheWholeBlockDoes)
{
    // The sizes lie at and around one full line (57 bytes) and 1024 full lines (58368 bytes),
    // where piecewise encoding can go wrong: a piece whose length is no multiple of 3 would put
    // padding into the middle of the block.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(56), qsizetype(57), qsizetype(58),
                                 qsizetype(57 * 1024), qsizetype(57 * 1024 + 1), qsizetype(200 * 1000)}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        // Fills every byte left uninitialised above. As 131 is odd, the pattern runs through all
        // 256 values before it repeats.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + 7) % 256);
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const std::optional<QByteArray> fromDevice = RemoteShellScript::dataBlock(device, size, ".\n");
        ASSERT_TRUE(fromDevice);
        // Compared inside EXPECT_TRUE so that a failure does not print both blocks, which can
        // exceed 200000 characters.
        EXPECT_TRUE(*fromDevice == RemoteShellScript::dataBlock(bytes, ".\n"));
        EXPECT_TRUE(*fromDevice == RemoteShellScript::dataLines(bytes).join() + ".\n");
    }
    QByteArray shortFile("abc");
    QBuffer device(&shortFile);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // The device holds 3 bytes where 10 were announced, so there must be no result instead of a
    // shorter block.
    EXPECT_FALSE(RemoteShellScript::dataBlock(device, 10)) << "a file that got shorter cannot be read whole";
}

} // namespace

TEST(RemoteShellScriptEcho, dropsLinesOfBase64AloneAndKeepsEverythingElse)
{
    // A line goes, with its line end, when it consists of base64 characters alone, even if it is
    // cut off at the end of the output. One space is enough to keep it, which saves the wrapped
    // operation line and "abc def". If an escape sequence follows the base64 directly, only the
    // part before the ESC is dropped, so the prompt's own output survives. Empty lines are not
    // data and stay.
    const struct {
        const char* name;
        QByteArray output;
        QByteArray kept;
    } cases[] = {
        {"a message of the client, then the echo of a chunk cut at both ends",
         "client_loop: send disconnect: Broken pipe\r\nL0URAiEAUci7\r\nMMB9YSVvcxcOJ6swWgITAb4lwzad0WEFF+/=\r\n6kbmHP4c5/",
         "client_loop: send disconnect: Broken pipe\r\n"},
        {"the operation line's echo, its wrapped path with a space, an escape sequence",
         "bash-5.2#  __qx_op recv 29e97ba2 L3RtcC9x\r\nL3NlY29uZC5iaW4= 50000000\r\n\x1b]1337;QuilloraR=k;rr\a\r\n",
         "bash-5.2#  __qx_op recv 29e97ba2 L3RtcC9x\r\nL3NlY29uZC5iaW4= 50000000\r\n\x1b]1337;QuilloraR=k;rr\a\r\n"},
        {"the echo of a chunk cut off, then zsh's mark of a line without an end before its prompt",
         "MMB9YSVvcxcOJ6sw\r\n6kbmHP4c5/\x1b[1m\x1b[7m#\x1b[27m\x1b[0m   \r \r",
         "\x1b[1m\x1b[7m#\x1b[27m\x1b[0m   \r \r"},
        {"blank lines and bare line ends stay", "\r\n\n\r\nabc def\n", "\r\n\n\r\nabc def\n"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoteShellScript::withoutDataLines(c.output), c.kept);
    }
}
