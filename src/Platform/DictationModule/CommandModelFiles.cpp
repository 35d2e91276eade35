/*
 * Builds a trigram model from phrases and general words, writes it to the folder, and later hands
 * it to a decoder with pronunciations for the words the decoder lacks. writeLanguageModel() must
 * succeed before load(): it fills m_vocabulary, which isWritten() tests and load() walks. That
 * state lives in the object, so files already in the folder do not count as written.
 */
#include "Platform/DictationModule/CommandModelFiles.h"

#include "Platform/AppPaths.h"
#include "Platform/JsonFile.h"
#include "Platform/DictationModule/ArpaLanguageModel.h"
#include "Platform/DictationModule/LetterToSound.h"
#include "Platform/DictationModule/PocketSphinxDecoder.h"

#include <QDir>
#include <QMap>

CommandModelFiles::CommandModelFiles(QString folder)
    : m_folder(std::move(folder))
{
}

QString CommandModelFiles::languageModelPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("commands.lm"));
}

QString CommandModelFiles::dictionaryPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("commands.dict"));
}

bool CommandModelFiles::writeLanguageModel(const QStringList& phrases,
                                           const QList<PocketSphinxDecoder::CommonWord>& commonWords, QString* error)
{
    ArpaLanguageModel model(3);
    for (const QString& phrase : phrases)
        model.addSentence(phrase.split(u' ', Qt::SkipEmptyParts));
    if (model.sentenceCount() == 0) {
        if (error)
            *error = QStringLiteral("No phrase to build a command model from.");
        return false;
    }
    // The general words share commonWordShare of the unigram counts equally: in a command line
    // "the" is no likelier than "file", whatever it is in prose.
    if (!commonWords.isEmpty()) {
        // Solves x / (words + x) = share for the extra count x, then splits x evenly. With 900
        // sentence words, a share of 0.1 and 50 common words, x is 900 * 0.1 / 0.9 = 100, so each
        // word gets 2 and the extra counts are 100 of 1000.
        const double each = model.wordCount() * commonWordShare / (1.0 - commonWordShare) / double(commonWords.size());
        for (const PocketSphinxDecoder::CommonWord& common : commonWords)
            model.addUnigram(common.word, each);
    }
    QString problem;
    if (!AppPaths::ensurePrivateFolder(m_folder, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    if (const std::optional<QString> failed = JsonFile::writeAtomically(languageModelPath(), model.arpaText(), 0600)) {
        if (error)
            *error = *failed;
        return false;
    }
    // Set only once the file is in place, so a failed write leaves the earlier vocabulary as it
    // was.
    m_vocabulary = model.vocabulary();
    return true;
}

bool CommandModelFiles::load(PocketSphinxDecoder& decoder, QString* error)
{
    if (!isWritten()) {
        if (error)
            *error = QStringLiteral("The command model has not been written.");
        return false;
    }
    const LetterToSound::Dictionary known = [&decoder](const QString& word) { return decoder.phones(word); };
    QMap<QString, QStringList> pronunciations;
    QByteArray dictionary;
    for (const QString& word : std::as_const(m_vocabulary)) {
        if (!decoder.phones(word).isEmpty())
            continue;
        // A word without pronunciations is skipped rather than failing the load.
        const QStringList phones = LetterToSound::pronunciations(word, known);
        if (phones.isEmpty())
            continue;
        pronunciations.insert(word, phones);
        for (qsizetype i = 0; i < phones.size(); ++i) {
            // The first pronunciation takes the bare word, later ones a number from 2: "mkdir",
            // "mkdir(2)".
            const QString name = i == 0 ? word : QStringLiteral("%1(%2)").arg(word).arg(i + 1);
            dictionary += (name + u' ' + phones[i] + u'\n').toUtf8();
        }
    }
    QString problem;
    if (!AppPaths::ensurePrivateFolder(m_folder, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    if (const std::optional<QString> failed = JsonFile::writeAtomically(dictionaryPath(), dictionary, 0600)) {
        if (error)
            *error = *failed;
        return false;
    }
    // The decoder takes the pronunciations from the map, not from the dictionary file just
    // written.
    if (!decoder.useCommandModel(languageModelPath(), pronunciations)) {
        if (error)
            *error = QStringLiteral("The command model could not be loaded.");
        return false;
    }
    return true;
}
