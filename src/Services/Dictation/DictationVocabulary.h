#pragma once

#include <QStringList>

#include <functional>

// The words dictation leans recognition towards: the commands, tools and git subcommands users
// dictate most, then any extra words a caller supplies.
class DictationVocabulary final {
public:
    DictationVocabulary() = delete;

    static constexpr int maximumHints = 100;

    // The built-in list, in order of preference.
    static const QStringList& shellVocabulary();
    // The built-in list followed by `extra`, without empty words or repeats (case-sensitive),
    // cut at maximumHints words.
    static QStringList hints(const QStringList& extra = {});
};
