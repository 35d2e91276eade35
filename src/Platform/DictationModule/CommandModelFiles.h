#pragma once

#include "Platform/DictationModule/PocketSphinxDecoder.h"

#include <QString>
#include <QStringList>

// The command model of dictation in its cache folder: the phrases a user is likely to dictate
// (commands, their options, the user's own frequent lines) as a trigram model in ARPA text,
// "commands.lm", and the pronunciations of its words that the speech dictionary lacks, in the
// dictionary's own format, "commands.dict". The folder is made private to the user (0700) and
// both files are written atomically with mode 0600: they hold words of the user's history.
//
// The model is written without a decoder (as soon as the recogniser has the phrases, ahead of
// its first task) and loaded into one later, which then decodes with it instead of its general
// model (PocketSphinxDecoder::useCommandModel).
class CommandModelFiles final {
public:
    explicit CommandModelFiles(QString folder);

    QString folder() const { return m_folder; }
    QString languageModelPath() const;
    QString dictionaryPath() const;

    // How many of the general language's most likely words the model takes in, and their share
    // of its unigrams: they let words outside the commands ("hello", "file") be heard, at odds
    // that keep them from crowding out the commands. Measured with the recognition benchmark
    // (bench/DictationRecognitionBench.cpp): at this share they cost no command phrase.
    static constexpr int commonWordCount = 3000;
    static constexpr double commonWordShare = 0.1;

    // Builds the model of `phrases` (each a line of lower-case words separated by spaces) and
    // the general language's `commonWords`, and writes it. False, with `error` set, when no
    // phrase was given or it cannot be written.
    bool writeLanguageModel(const QStringList& phrases, const QList<PocketSphinxDecoder::CommonWord>& commonWords = {},
                            QString* error = nullptr);
    // The words of the model last written (sorted).
    const QStringList& vocabulary() const { return m_vocabulary; }
    bool isWritten() const { return !m_vocabulary.isEmpty(); }

    // Finds pronunciations for the model's words that `decoder` does not know, writes them and
    // makes the decoder use the model. Words that cannot be pronounced are left out. False,
    // with `error` set, when the model cannot be written or loaded.
    bool load(PocketSphinxDecoder& decoder, QString* error = nullptr);

private:
    QString m_folder;
    QStringList m_vocabulary;
};
