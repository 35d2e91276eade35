#pragma once

#include <QString>
#include <QStringList>

class DictationService;

// The phrases dictation's recogniser leans towards, gathered from what the application
// already knows (SpokenCommandCorpus::phrases): the command knowledge among its resources
// ("commands.json", "command_recipes.json") and the user's shell history. A missing or
// unreadable file leaves its part out.
class DictationCommandPhrases final {
public:
    DictationCommandPhrases() = delete;

    // The history file the application's shells write.
    static QString defaultHistoryFile();

    // Reads the files and builds the phrases. Synchronous: run it off the main thread.
    static QStringList read(const QString& historyFile = defaultHistoryFile());

    // Reads them on a pool thread and hands them to `dictation` (setCommandPhrases) on its own
    // thread; nothing happens when the service is gone by then.
    static void loadInto(DictationService& dictation, const QString& historyFile = defaultHistoryFile());
};
