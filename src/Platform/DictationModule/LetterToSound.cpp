/*
 * Turns a word into phone strings by trying, in order, a table of spoken parts, the "ctl" ending,
 * and then spelling or flite's reading. pronunciations() drives this and drops repeats;
 * joinedParts() and partPhones() resolve a spoken form piece by piece, asking the caller's
 * dictionary before falling back on readBySpelling() or spelled(). An empty string means "no
 * pronunciation" throughout, and callers pass it on or skip it. The tables and the flite lexicon
 * are created on first use and kept.
 */
#include "Platform/DictationModule/LetterToSound.h"

#include <QHash>
#include <QSet>

#include <mutex>

extern "C" {
#include <flite/cst_lexicon.h>
#include <flite/cst_val.h>
// flite's US English lexicon (libflite_cmulex); its header is not installed.
cst_lexicon* cmu_lex_init(void);
}

namespace {

// Upper case, digits, hyphens and accented letters all fail, as does an empty word, so callers
// lower-case first.
bool lettersOnly(const QString& word)
{
    if (word.isEmpty())
        return false;
    for (const QChar c : word) {
        if (c < u'a' || c > u'z')
            return false;
    }
    return true;
}

bool hasVowel(const QString& word)
{
    // "y" counts as a vowel, so "try" is read as a word while "npm" is spelled.
    for (const QChar c : word) {
        if (QStringLiteral("aeiouy").contains(c))
            return true;
    }
    return false;
}

// How each letter is said on its own.
const QHash<QChar, QString>& letterNames()
{
    static const QHash<QChar, QString> names = {
        {u'a', QStringLiteral("EY")},      {u'b', QStringLiteral("B IY")},   {u'c', QStringLiteral("S IY")},
        {u'd', QStringLiteral("D IY")},    {u'e', QStringLiteral("IY")},     {u'f', QStringLiteral("EH F")},
        {u'g', QStringLiteral("JH IY")},   {u'h', QStringLiteral("EY CH")},  {u'i', QStringLiteral("AY")},
        {u'j', QStringLiteral("JH EY")},   {u'k', QStringLiteral("K EY")},   {u'l', QStringLiteral("EH L")},
        {u'm', QStringLiteral("EH M")},    {u'n', QStringLiteral("EH N")},   {u'o', QStringLiteral("OW")},
        {u'p', QStringLiteral("P IY")},    {u'q', QStringLiteral("K Y UW")}, {u'r', QStringLiteral("AA R")},
        {u's', QStringLiteral("EH S")},    {u't', QStringLiteral("T IY")},   {u'u', QStringLiteral("Y UW")},
        {u'v', QStringLiteral("V IY")},    {u'w', QStringLiteral("D AH B AH L Y UW")},
        {u'x', QStringLiteral("EH K S")},  {u'y', QStringLiteral("W AY")},   {u'z', QStringLiteral("Z IY")},
    };
    return names;
}

// The phones of the US English acoustic model; flite's own set differs only in "ax" and
// "axr", its reduced vowels.
const QSet<QString>& modelPhones()
{
    static const QSet<QString> phones = [] {
        QSet<QString> set;
        for (const QString& phone :
             QStringLiteral("AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH UH "
                            "UW V W Y Z ZH")
                 .split(u' '))
            set.insert(phone);
        return set;
    }();
    return phones;
}

// Command names that people say in parts rather than as written. A part of one letter is
// said as that letter's name; any other part is a word, read from the dictionary or by rule.
const QHash<QString, QStringList>& spokenParts()
{
    // The forms of a word are tried in the order given here. They come before its reading by rule
    // and do not replace it, so "mkdir" can also be heard as written.
    static const QHash<QString, QStringList> parts = {
        {QStringLiteral("mkdir"), {QStringLiteral("m k dir"), QStringLiteral("make dir")}},
        {QStringLiteral("rmdir"), {QStringLiteral("r m dir"), QStringLiteral("remove dir")}},
        {QStringLiteral("chmod"), {QStringLiteral("c h mod"), QStringLiteral("change mod")}},
        {QStringLiteral("chown"), {QStringLiteral("c h own"), QStringLiteral("change own")}},
        {QStringLiteral("chgrp"), {QStringLiteral("c h group"), QStringLiteral("change group")}},
        {QStringLiteral("pgrep"), {QStringLiteral("p grep")}},
        {QStringLiteral("pkill"), {QStringLiteral("p kill")}},
        {QStringLiteral("xargs"), {QStringLiteral("x args")}},
        {QStringLiteral("kubectl"),
         {QStringLiteral("cube control"), QStringLiteral("cube c t l"), QStringLiteral("cube cuttle")}},
        {QStringLiteral("dpkg"), {QStringLiteral("d package")}},
        {QStringLiteral("nginx"), {QStringLiteral("engine x")}},
        {QStringLiteral("nvim"), {QStringLiteral("neo vim"), QStringLiteral("n vim")}},
        {QStringLiteral("htop"), {QStringLiteral("h top")}},
        {QStringLiteral("tmux"), {QStringLiteral("t mux")}},
        {QStringLiteral("wget"), {QStringLiteral("w get")}},
        {QStringLiteral("gcloud"), {QStringLiteral("g cloud")}},
        {QStringLiteral("gunzip"), {QStringLiteral("g unzip")}},
        {QStringLiteral("keygen"), {QStringLiteral("key gen")}},
        {QStringLiteral("venv"), {QStringLiteral("v env")}},
        {QStringLiteral("uname"), {QStringLiteral("u name")}},
        {QStringLiteral("whoami"), {QStringLiteral("who am i")}},
        {QStringLiteral("ifconfig"), {QStringLiteral("if config")}},
        {QStringLiteral("tmp"), {QStringLiteral("temp")}},
        {QStringLiteral("src"), {QStringLiteral("source")}},
        {QStringLiteral("usr"), {QStringLiteral("user")}},
    };
    return parts;
}

// The phones of one part of a spoken form.
QString partPhones(const QString& part, const LetterToSound::Dictionary& dictionary)
{
    // Tested before the dictionary, so a single letter is said by its name even if the dictionary
    // lists it as a word: "x" in "x args" is "EH K S".
    if (part.size() == 1)
        return letterNames().value(part.front());
    if (dictionary) {
        if (const QString known = dictionary(part); !known.isEmpty())
            return known;
    }
    // Reached when the dictionary is absent or lacks the part. A part without a vowel cannot be
    // read by rule, so its letters are named instead.
    return hasVowel(part) ? LetterToSound::readBySpelling(part) : LetterToSound::spelled(part);
}

QString joinedParts(const QString& spoken, const LetterToSound::Dictionary& dictionary)
{
    QStringList phones;
    for (const QString& part : spoken.split(u' ', Qt::SkipEmptyParts)) {
        const QString piece = partPhones(part, dictionary);
        // One part without phones discards the whole form, because a form with a gap would match
        // something nobody says.
        if (piece.isEmpty())
            return {};
        phones.append(piece);
    }
    return phones.join(u' ');
}

} // namespace

QString LetterToSound::spelled(const QString& word)
{
    // Every letter from a to z has an entry in letterNames(), so past this check no lookup comes
    // back empty.
    if (!lettersOnly(word))
        return {};
    QStringList phones;
    for (const QChar c : word)
        phones.append(letterNames().value(c));
    return phones.join(u' ');
}

QString LetterToSound::readBySpelling(const QString& word)
{
    if (!lettersOnly(word))
        return {};
    static std::mutex lock;
    // Held from the lexicon's creation to the end of the function, so calls take turns on the one
    // shared lexicon.
    const std::lock_guard<std::mutex> guard(lock);
    // Runs once per process. A null result is kept too, so every later call then returns an empty
    // string.
    static cst_lexicon* lexicon = cmu_lex_init();
    if (!lexicon)
        return {};
    const QByteArray utf8 = word.toUtf8();
    // No part of speech or features are given, so the reading rests on the word alone.
    cst_val* found = lex_lookup(lexicon, utf8.constData(), nullptr, nullptr);
    QStringList phones;
    bool usable = found != nullptr;
    for (const cst_val* item = found; item; item = val_cdr(item)) {
        QString phone = QString::fromLatin1(val_string(val_car(item))).toUpper();
        // Vowels carry a stress digit that the acoustic model's phones do not have: "ey1" becomes
        // "EY1", then "EY".
        while (!phone.isEmpty() && phone.back().isDigit())
            phone.chop(1);
        // A pause is not a sound of the word, so it is dropped without making the reading
        // unusable.
        if (phone == QLatin1String("PAU"))
            continue;
        if (phone == QLatin1String("AX"))
            phone = QStringLiteral("AH");
        else if (phone == QLatin1String("AXR"))
            phone = QStringLiteral("ER");
        // A phone unknown to the acoustic model rejects the whole reading; leaving out just that
        // phone would describe another word.
        if (!modelPhones().contains(phone)) {
            usable = false;
            break;
        }
        phones.append(phone);
    }
    // Freed after the loop so that the early break passes here too; the phones were copied into
    // QStrings.
    if (found)
        delete_val(found);
    return usable ? phones.join(u' ') : QString();
}

QStringList LetterToSound::pronunciations(const QString& word, const Dictionary& dictionary)
{
    if (!lettersOnly(word))
        return {};
    QStringList result;
    // Keeps the order of the calls below, which is the order of preference, and makes a form
    // reached by two routes count once.
    const auto add = [&result](const QString& phones) {
        if (!phones.isEmpty() && !result.contains(phones))
            result.append(phones);
    };
    for (const QString& spoken : spokenParts().value(word))
        add(joinedParts(spoken, dictionary));
    // "systemctl", "journalctl": the name of what they control, then "control" or "C T L".
    if (word.size() > 3 && word.endsWith(QLatin1String("ctl"))) {
        const QString stem = word.chopped(3);
        add(joinedParts(stem + QStringLiteral(" control"), dictionary));
        add(joinedParts(stem + QStringLiteral(" c t l"), dictionary));
    }
    // Without a vowel, spelling is the only general reading. With one, the word is read by rule
    // first, and a short word is spelled as well: "ip" also gets "AY P IY".
    if (!hasVowel(word)) {
        add(spelled(word));
    } else {
        add(readBySpelling(word));
        if (word.size() <= 3)
            add(spelled(word));
    }
    return result;
}
