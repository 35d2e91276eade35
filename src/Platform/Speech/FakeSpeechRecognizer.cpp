#include "Platform/Speech/FakeSpeechRecognizer.h"

quint64 FakeSpeechRecognizer::start(const QString& localeIdentifier, const QStringList& hints)
{
    startedLocale = localeIdentifier;
    startedHints = hints;
    return ++task;
}
