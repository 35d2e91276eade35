/*
 * Feeds OSC 1337 bodies to the parser and compares the results with values built by hand. parse()
 * turns a body into an optional signal, which carries either a loader reply or a message with its
 * key; message() puts the marker and a fixed key before a bare payload and unwraps the signal
 * again, so the tables can list payloads alone. An absent result means that the body was not
 * recognised. The last two tests cover the status and identity values those messages carry. The
 * tests share nothing but a constant key, so their order does not matter.
 */
#include "RemoteShellPrinters.h"

#include "Services/Remote/RemoteShellMessageParser.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using M = RemoteShellMessage;
using Shell = RemoteShellScript::Shell;
using Kind = RemoteShellStatus::Kind;

// Any text would do, since the parser takes the key as it finds it; this one has 32 hexadecimal
// digits. message() both sends it and checks that it comes back unchanged.
const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");

// Shortens the qualified call for the tests that need a whole body, marker included.
std::optional<RemoteShellSignal> parse(const QString& body)
{
    return RemoteShellMessageParser::parse(body);
}

// The message of "1337;QuilloraR=" key ";" payload, or absent.
std::optional<RemoteShellMessage> message(const QString& payload)
{
    // The payload "prompt" becomes "1337;QuilloraR=", the key, then ";prompt".
    const auto signal = parse(QStringLiteral("1337;QuilloraR=") + key + QLatin1Char(';') + payload);
    // A loader reply is also a signal but has no keyed message, so both checks are needed before
    // the pointer is used below.
    if (!signal || !signal->keyedMessage())
        return std::nullopt;
    // This must be an EXPECT: GoogleTest's fatal ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(signal->keyedMessage()->key, key);
    return signal->keyedMessage()->message;
}

} // namespace

// Loader replies are told apart from messages by the marker QuilloraRL, and carry the token of the
// loader line they answer instead of a key.
TEST(RemoteShellMessageParser, ReadsLoaderReplies)
{
    struct Case {
        const char* body;
        std::optional<RemoteLoaderReply> expected;
    };
    const QString t = QStringLiteral("1a2b3c4d");
    // Fields may come in either order, as the second row shows, and a BEL cuts off what follows
    // it. A ready reply counts as unsupported when the shell is unknown (fish) or not named at
    // all. A state other than ready or unsupported, a missing state or an empty token gives no
    // signal.
    const Case cases[] = {
        {"1337;QuilloraRL=1a2b3c4d;st=ready;sh=zsh", RemoteLoaderReply::ready(t, Shell::Zsh)},
        {"1337;QuilloraRL=1a2b3c4d;sh=bash;st=ready\aignored", RemoteLoaderReply::ready(t, Shell::Bash)},
        {"1337;QuilloraRL=1a2b3c4d;st=ready;sh=fish", RemoteLoaderReply::unsupported(t)},
        {"1337;QuilloraRL=1a2b3c4d;st=ready", RemoteLoaderReply::unsupported(t)},
        {"1337;QuilloraRL=1a2b3c4d;st=unsupported", RemoteLoaderReply::unsupported(t)},
        {"1337;QuilloraRL=1a2b3c4d;st=busy", std::nullopt},
        {"1337;QuilloraRL=1a2b3c4d", std::nullopt},
        {"1337;QuilloraRL=;st=ready;sh=zsh", std::nullopt},
        // Both markers: the loader reply wins.
        {"1337;QuilloraR=k;prompt;QuilloraRL=1a2b3c4d;st=unsupported", RemoteLoaderReply::unsupported(t)},
        {"1337;SetMark", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto signal = parse(QString::fromUtf8(c.body));
        // For a row without an expected reply the whole signal must be absent; a keyed message in
        // its place would also fail.
        if (!c.expected) {
            EXPECT_FALSE(signal.has_value()) << c.body;
            continue;
        }
        // A fatal check, because the next line dereferences the pointer, which is null for a keyed
        // message.
        ASSERT_TRUE(signal && signal->loaderReply()) << c.body;
        EXPECT_EQ(*signal->loaderReply(), *c.expected) << c.body;
    }
}

// One payload or more for each kind word, with the odd forms of its fields beside the plain one.
// The kind word is matched by case, so "Prompt" is not a message.
TEST(RemoteShellMessageParser, ReadsEveryMessageKind)
{
    // What the first row's sh, ver, u, host and home fields must add up to. Its cwd, ph and op go
    // into the Ready message itself, not into the identity.
    RemoteShellIdentity identity{Shell::Zsh, QStringLiteral("5.9"), QStringLiteral("al"), QStringLiteral("db1.example.org"),
                                 QStringLiteral("/home/al")};
    struct Case {
        const char* payload;
        std::optional<M> expected;
    };
    // Bad fields rarely cost the whole message: a status that is no number or does not fit an int
    // (99999999999) reads as 0, and a missing path reads as empty. Only "ready" is dropped, when
    // its shell is unknown or absent. Percent escapes decode as UTF-8; a value with a broken
    // escape or invalid bytes stays wholly as sent, and "+" is never a space. Unknown status words
    // are kept as text, "OK" included. The d fields stay in base64 here, to be decoded later.
    const Case cases[] = {
        {"ready;op=b007;sh=zsh;ver=5.9;u=al;host=db1.example.org;home=%2Fhome%2Fal;cwd=%2Ftmp%2Fa%20b;ph=2",
         M{M::Ready{QStringLiteral("b007"), identity, QStringLiteral("/tmp/a b"), 2}}},
        {"ready;op=b007;sh=fish;ver=3", std::nullopt},
        {"ready;op=b007;ver=3", std::nullopt},
        {"prompt", M{M::Prompt{0}}},
        {"prompt;st=127", M{M::Prompt{127}}},
        {"prompt;st=-1", M{M::Prompt{-1}}},
        {"prompt;st=12x", M{M::Prompt{0}}},
        {"prompt;st=99999999999", M{M::Prompt{0}}},
        {"cwd;p=%2Fhome%2Fa%20b", M{M::WorkingDirectory{QStringLiteral("/home/a b")}}},
        {"cwd;p=100%", M{M::WorkingDirectory{QStringLiteral("100%")}}},
        {"cwd;p=a+b%FF", M{M::WorkingDirectory{QStringLiteral("a+b%FF")}}},
        {"cwd;p=caf%C3%A9", M{M::WorkingDirectory{QStringLiteral("caf\u00E9")}}},
        {"cwd", M{M::WorkingDirectory{QString()}}},
        {"exec;c=ssh%20-p%202222%20db1%3B%20ls", M{M::CommandStarted{QStringLiteral("ssh -p 2222 db1; ls")}}},
        {"ls;op=auto;p=%2F;st=ok;extra", M{M::ListingBegin{QStringLiteral("auto"), QStringLiteral("/"), Kind::Ok}}},
        {"ls;op=0a0b0c0d;p=%2Froot;st=denied", M{M::ListingBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/root"), Kind::Denied}}},
        {"ls;op=0a0b0c0d;p=%2Fx;st=OK", M{M::ListingBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/x"), RemoteShellStatus::other(QStringLiteral("OK"))}}},
        {"ls;op=0a0b0c0d;p=%2Fx", M{M::ListingBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/x"), RemoteShellStatus::other(QString())}}},
        {"lsd;op=0a0b0c0d;d=ZC9h==", M{M::ListingData{QStringLiteral("0a0b0c0d"), QStringLiteral("ZC9h==")}}},
        {"lse;op=0a0b0c0d", M{M::ListingEnd{QStringLiteral("0a0b0c0d")}}},
        {"dl;op=0a0b0c0d;p=%2Fa;st=ok;size=12", M{M::DownloadBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/a"), Kind::Ok, 12}}},
        {"dl;op=0a0b0c0d;p=%2Fa;st=ok;size=", M{M::DownloadBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/a"), Kind::Ok, std::nullopt}}},
        {"dl;op=0a0b0c0d;p=%2Fa;st=isdir", M{M::DownloadBegin{QStringLiteral("0a0b0c0d"), QStringLiteral("/a"), Kind::IsDirectory, std::nullopt}}},
        {"dld;op=0a0b0c0d;d=AAEC", M{M::DownloadData{QStringLiteral("0a0b0c0d"), QStringLiteral("AAEC")}}},
        {"dle;op=0a0b0c0d", M{M::DownloadEnd{QStringLiteral("0a0b0c0d")}}},
        {"rr;op=0a0b0c0d;p=%2Fup;st=ready", M{M::ReceiveReady{QStringLiteral("0a0b0c0d"), QStringLiteral("/up"), Kind::Ready}}},
        {"ul;op=0a0b0c0d;p=%2Fup;st=corrupt", M{M::UploadResult{QStringLiteral("0a0b0c0d"), QStringLiteral("/up"), Kind::Corrupt}}},
        {"done;op=0a0b0c0d", M{M::OperationDone{QStringLiteral("0a0b0c0d")}}},
        {"Prompt", std::nullopt},
        {"bogus;op=1", std::nullopt},
    };
    // Compares optionals, so rows that expect nothing need no branch. A failing row does not stop
    // the ones after it.
    for (const Case& c : cases)
        EXPECT_EQ(message(QString::fromUtf8(c.payload)), c.expected) << c.payload;
}

TEST(RemoteShellMessageParser, ReadsFieldValuesStrictly)
{
    struct Rows {
        const char* value;
        int rows;
    };
    // The prompt takes at least one row, so 0, -3, unreadable text and a missing field all give 1.
    // A plus sign is accepted, but a leading space makes the number unreadable: "ph= 2" gives 1,
    // not 2.
    for (const Rows& r : {Rows{"ph=0", 1}, Rows{"ph=1", 1}, Rows{"ph=-3", 1}, Rows{"ph=x", 1}, Rows{"", 1}, Rows{"ph=2", 2},
                          Rows{"ph=+3", 3}, Rows{"ph= 2", 1}}) {
        // With the empty value the payload simply ends in ";", which also shows that an empty last
        // field does no harm.
        const auto m = message(QStringLiteral("ready;op=b;sh=bash;") + QString::fromLatin1(r.value));
        ASSERT_TRUE(m && m->as<M::Ready>()) << r.value;
        EXPECT_EQ(m->as<M::Ready>()->promptRows, r.rows) << r.value;
    }

    // Sizes are non-negative decimal integers and nothing else.
    struct Size {
        const char* value;
        std::optional<qint64> size;
    };
    // The second value is the largest qint64, 2^63 - 1; one more overflows and must give no size
    // rather than a wrapped or clamped one. Spaces on either side, hexadecimal and exponent forms
    // are refused too, while a leading plus passes.
    for (const Size& s : {Size{"0", 0}, Size{"9223372036854775807", Q_INT64_C(9223372036854775807)},
                          Size{"9223372036854775808", std::nullopt}, Size{"-1", std::nullopt}, Size{"1e3", std::nullopt},
                          Size{"0x10", std::nullopt}, Size{" 5", std::nullopt}, Size{"5 ", std::nullopt},
                          Size{"+7", 7}, Size{"", std::nullopt}}) {
        // An unreadable size leaves the message in place and only its byteCount absent, so a
        // reader has to cope with a download whose size is not known.
        const auto m = message(QStringLiteral("dl;op=1;st=ok;size=") + QString::fromLatin1(s.value));
        ASSERT_TRUE(m && m->as<M::DownloadBegin>()) << s.value;
        EXPECT_EQ(m->as<M::DownloadBegin>()->byteCount, s.size) << s.value;
    }

    // The later of two equal names wins; values may hold "=".
    const auto twice = message(QStringLiteral("lsd;op=1;d=AA==;d=QUJD"));
    // The extra parentheses are needed: braces do not protect the comma inside them from the
    // preprocessor, which would see a third macro argument.
    EXPECT_EQ(twice, (M{M::ListingData{QStringLiteral("1"), QStringLiteral("QUJD")}}));
    // A field is split at its first "=", so "a=b=c" gives a the value "b=c". An empty name is kept
    // as a key, while a field without "=" ("n") gives no entry.
    EXPECT_EQ(RemoteShellMessageParser::fields({QStringLiteral("=x"), QStringLiteral("a=b=c"), QStringLiteral("n")}),
              (QHash<QString, QString>{{QString(), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("b=c")}}));
}

// Checks both ends of the payload: where the marker lets it begin, and which control character
// ends it.
TEST(RemoteShellMessageParser, FindsThePayloadAndItsEnd)
{
    // The literal is split because a hexadecimal escape takes all hex digits that follow: "\x1bc"
    // would be one character instead of ESC and then c. The next line needs the same split for its
    // b.
    EXPECT_EQ(RemoteShellMessageParser::trimmingTerminator(QStringLiteral("a\ab\x1b" "c")), QStringLiteral("a"));
    EXPECT_EQ(RemoteShellMessageParser::trimmingTerminator(QStringLiteral("a\x1b" "b")), QStringLiteral("a"));
    EXPECT_EQ(RemoteShellMessageParser::trimmingTerminator(QStringLiteral("ab")), QStringLiteral("ab"));

    // Text after a BEL, or after an ESC when there is no BEL, is not part of the payload.
    EXPECT_EQ(parse(QStringLiteral("1337;QuilloraR=k;cwd;p=%2Fa\a;p=%2Fb")),
              RemoteShellSignal::message(QStringLiteral("k"), M{M::WorkingDirectory{QStringLiteral("/a")}}));
    // ESC and a backslash form the two-character string terminator. The cut falls at the ESC, so
    // the backslash and the second p field are lost; otherwise the later field would win and give
    // /b.
    EXPECT_EQ(parse(QStringLiteral("1337;QuilloraR=k;cwd;p=%2Fa\x1b\\;p=%2Fb")),
              RemoteShellSignal::message(QStringLiteral("k"), M{M::WorkingDirectory{QStringLiteral("/a")}}));
    // The marker may stand anywhere; an empty key is still a key.
    EXPECT_EQ(parse(QStringLiteral("1337;junk QuilloraR=;prompt")), RemoteShellSignal::message(QString(), M{M::Prompt{0}}));
    // A key with no kind behind it is no message.
    EXPECT_FALSE(parse(QStringLiteral("1337;QuilloraR=") + key).has_value());
    // A 1337 body with neither marker, such as one meant for other shell integrations, gives no
    // signal.
    EXPECT_FALSE(parse(QStringLiteral("1337;CurrentCommand=ls")).has_value());
}

// Each word must survive the way into a status and back out through word(), including words that
// have no kind of their own.
TEST(RemoteShellStatus, MapsWireWordsAndLabels)
{
    struct Case {
        const char* word;
        Kind kind;
        const char* label;
    };
    // "ready" shares the label of "ok", as both mean success. Matching is by case, so "Denied"
    // becomes Other, whose label is the word itself; an empty word therefore has an empty label.
    const Case cases[] = {
        {"ok", Kind::Ok, "Done"},
        {"ready", Kind::Ready, "Done"},
        {"missing", Kind::Missing, "No longer exists"},
        {"notdir", Kind::NotDirectory, "Not a folder"},
        {"denied", Kind::Denied, "Permission denied"},
        {"isdir", Kind::IsDirectory, "Is a folder"},
        {"notfile", Kind::NotFile, "Not a regular file"},
        {"failed", Kind::Failed, "The transfer failed"},
        {"corrupt", Kind::Corrupt, "The transfer was incomplete"},
        {"cancelled", Kind::Cancelled, "Cancelled"},
        {"unsupported", Kind::Unsupported, "Not supported by this shell"},
        {"Denied", Kind::Other, "Denied"},
        {"", Kind::Other, ""},
    };
    for (const Case& c : cases) {
        const auto status = RemoteShellStatus::fromWord(QString::fromLatin1(c.word));
        EXPECT_EQ(status.kind(), c.kind) << c.word;
        EXPECT_EQ(status.failureDescription(), QString::fromLatin1(c.label)) << c.word;
        EXPECT_EQ(status.word(), QString::fromLatin1(c.word));
    }
    // Both have the kind Other, so equality must compare the text as well as the kind.
    EXPECT_NE(RemoteShellStatus::other(QStringLiteral("a")), RemoteShellStatus::other(QStringLiteral("b")));
}

// Covers the short name shown for a login, the "~" form of paths, and the JSON form with its
// refusals.
TEST(RemoteShellIdentity, NamesAndAbbreviates)
{
    // Sets a fixed shell and an empty version, so that each check below names only the user, host
    // and home it depends on.
    const auto id = [](const char* user, const char* host, const char* home = "") {
        return RemoteShellIdentity{Shell::Bash, QString(), QString::fromUtf8(user), QString::fromUtf8(host), QString::fromUtf8(home)};
    };
    // The host is cut to its first non-empty label: "db1.example.org" gives db1 and ".example"
    // gives example. With no such label, as in "..", the host is shown whole. The "@" appears only
    // when user and host are both present.
    EXPECT_EQ(id("al", "db1.example.org").displayName(), QStringLiteral("al@db1"));
    EXPECT_EQ(id("", "db1.example.org").displayName(), QStringLiteral("db1"));
    EXPECT_EQ(id("al", "").displayName(), QStringLiteral("al"));
    EXPECT_EQ(id("al", ".example").displayName(), QStringLiteral("al@example"));
    EXPECT_EQ(id("al", "..").displayName(), QStringLiteral("al@.."));

    // The home folder must match up to a slash or the end of the path, so /home/alx is not taken
    // for something inside /home/al.
    const RemoteShellIdentity al = id("al", "db1", "/home/al");
    EXPECT_EQ(al.abbreviatedPath(QStringLiteral("/home/al")), QStringLiteral("~"));
    EXPECT_EQ(al.abbreviatedPath(QStringLiteral("/home/al/src")), QStringLiteral("~/src"));
    EXPECT_EQ(al.abbreviatedPath(QStringLiteral("/home/alx")), QStringLiteral("/home/alx"));
    // A home of "/" is a prefix of every absolute path, and an empty one of every string, so
    // neither may shorten anything.
    EXPECT_EQ(id("root", "db1", "/").abbreviatedPath(QStringLiteral("/etc")), QStringLiteral("/etc"));
    EXPECT_EQ(id("root", "db1", "").abbreviatedPath(QStringLiteral("/etc")), QStringLiteral("/etc"));

    // The fields differ from one another, so a mix-up of two of them would show in the text below.
    const RemoteShellIdentity zsh{Shell::Zsh, QStringLiteral("5.9"), QStringLiteral("al"), QStringLiteral("db1"), QStringLiteral("/h")};
    // QJsonObject keeps its keys sorted, so the compact text is the same on each run and can be
    // compared byte by byte.
    const QByteArray json = QJsonDocument(zsh.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json, QByteArray(R"({"home":"/h","host":"db1","shell":"zsh","shellVersion":"5.9","user":"al"})"));
    EXPECT_EQ(RemoteShellIdentity::fromJson(zsh.toJson()), zsh);
    // Removing one key from a good object shows that a missing field refuses the whole identity
    // instead of leaving that field empty.
    QJsonObject missing = zsh.toJson();
    missing.remove(QStringLiteral("home"));
    EXPECT_FALSE(RemoteShellIdentity::fromJson(missing).has_value());
    // insert() replaces the value already stored under the key, leaving the other fields valid, so
    // the unknown shell alone causes the refusal.
    QJsonObject fish = zsh.toJson();
    fish.insert(QStringLiteral("shell"), QStringLiteral("fish"));
    EXPECT_FALSE(RemoteShellIdentity::fromJson(fish).has_value());
}
