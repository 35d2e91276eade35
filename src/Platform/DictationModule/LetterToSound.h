#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Pronunciations for words that a speech dictionary lacks, written in the phones of CMU's US
// English set that the PocketSphinx model uses ("G R EH P"), one string per pronunciation.
//
// Command names are mostly not English words, and people say them in three ways:
//   - letter by letter when they have no vowel: "npm" is "N P M", "pwd" "P W D";
//   - in known parts: "mkdir" is "M K dir" or "make dir", "systemctl" is "system control"
//     or "system C T L";
//   - as they are written, read by English spelling rules ("grep", "sudo", "nginx"), for
//     which flite's letter-to-sound rules for US English serve.
// Words of up to three letters also get their spelled form, because people spell short names
// ("ip", "gs") as often as they read them.
//
// Only words made of the letters a to z get pronunciations; any other word gets none. Safe to
// call from one thread at a time (flite's lexicon is shared).
class LetterToSound final {
public:
    LetterToSound() = delete;

    // The phones of a word the dictionary knows (its first pronunciation), or an empty string.
    using Dictionary = std::function<QString(const QString& word)>;

    // Every pronunciation of `word`, best first, without repeats; empty when none can be made.
    static QStringList pronunciations(const QString& word, const Dictionary& dictionary = {});

    // `word` spelled letter by letter ("npm": "EH N P IY EH M"); empty unless it is made of the
    // letters a to z.
    static QString spelled(const QString& word);

    // flite's reading of `word` by US English rules, or an empty string.
    static QString readBySpelling(const QString& word);
};
