#include "Services/Dictation/DictationVocabulary.h"

#include <QSet>

const QStringList& DictationVocabulary::shellVocabulary()
{
    static const QStringList words = QStringLiteral(
        "git ls cd grep sudo npm pnpm yarn docker kubectl brew python pip uv cargo make ssh scp rsync curl wget cat "
        "tail head less vim nvim mkdir rm cp mv chmod chown ps kill htop echo export source which find xargs sed awk "
        "tar zip unzip ping open pbcopy xcodebuild swift node deno bun go java gradle ruby gem bundle psql sqlite3 "
        "tmux man history alias touch ln df du diff tee sort uniq wc tr cut jq gh aws gcloud terraform helm ollama "
        "status commit push pull checkout branch stash rebase install run build test dev start compose apply logs")
                                         .split(u' ');
    return words;
}

QStringList DictationVocabulary::hints(const QStringList& extra)
{
    QStringList taken;
    QSet<QString> seen;
    for (const QStringList* list : {&shellVocabulary(), &extra}) {
        for (const QString& word : *list) {
            if (taken.size() >= maximumHints)
                return taken;
            if (word.isEmpty() || seen.contains(word))
                continue;
            seen.insert(word);
            taken.append(word);
        }
    }
    return taken;
}
