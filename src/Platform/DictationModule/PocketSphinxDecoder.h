#pragma once

#include "Platform/Speech/SpeechModel.h"

#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// One PocketSphinx decoder over an installed model: feed 16 kHz mono 16-bit samples between
// beginUtterance() and endUtterance(), read the best hypothesis at any time. Not thread-safe:
// one thread uses it.
//
// It decodes with one of two language models: the model's general one (130,000 words for US
// English), or a command model (useCommandModel): a few thousand words of commands, symbols
// and common English, which is heard far more accurately and about five times faster. The
// general model is only loaded when it is used.
class PocketSphinxDecoder final {
public:
    // Loads the acoustic model and the dictionary; nullptr with `error` set when it cannot.
    // `extraArguments` go to PocketSphinx as on its command line ("-beam", "1e-60"), for
    // measuring other settings.
    static std::unique_ptr<PocketSphinxDecoder> create(const SpeechModel& model, QString* error,
                                                       const QStringList& extraArguments = {});
    ~PocketSphinxDecoder();

    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    struct CommonWord {
        QString word;
        double probability = 0;
    };
    // The `count` most likely words of the model's general language model (lower-case letters
    // and apostrophes only), most likely first, with their unigram probabilities; read from
    // the model's file without a decoder. Empty when the file cannot be read.
    static QList<CommonWord> commonWords(const SpeechModel& model, int count);

    const SpeechModel& model() const;

    // Starts an utterance; with no language model chosen yet, the general one.
    bool beginUtterance();
    bool process(const std::int16_t* samples, std::size_t count);
    bool endUtterance();
    // The best transcript so far (lower-case words), empty when nothing was heard.
    QString hypothesis();

    // The phones of `word` as the dictionary knows it ("G IH T"), or an empty string.
    QString phones(const QString& word);

    // Decodes with the general language model from now on. Between utterances only; false
    // when it cannot be loaded.
    bool useGeneralModel();
    // Decodes with the n-gram model in the ARPA file at `arpaPath` from now on. Words of the
    // file that the dictionary lacks are added first with their pronunciations from
    // `pronunciations` (several for a word: "word(2)" and on, as in the dictionary file), in
    // the map's order, so that the same model always decodes alike; a word without one cannot
    // be heard. Between utterances only; false when the file cannot be
    // used (the model in use stays).
    bool useCommandModel(const QString& arpaPath, const QMap<QString, QStringList>& pronunciations);
    // Whether the command model is the one in use.
    bool usesCommandModel() const;

private:
    struct Handles;
    explicit PocketSphinxDecoder(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
};
