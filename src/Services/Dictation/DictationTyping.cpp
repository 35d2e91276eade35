#include "Services/Dictation/DictationTyping.h"

#include "Services/SessionStore.h"

bool DictationTyping::type(SessionStore& store, const QUuid& session, const QString& chunk)
{
    qsizetype erased = 0;
    while (erased < chunk.size() && chunk.at(erased) == QChar(0x7f))
        ++erased;
    SessionStore::TypedKeys keys;
    keys.before = QByteArray(erased, '\x7f');
    return store.sendText(chunk.mid(erased), session, keys);
}
