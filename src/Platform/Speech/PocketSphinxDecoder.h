#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// One PocketSphinx decoder over the US English model: feed 16 kHz mono 16-bit samples between
// beginUtterance() and endUtterance(), read the best hypothesis at any time. Not thread-safe:
// one thread uses it.
class PocketSphinxDecoder final {
public:
    // The folder holding the acoustic model ("en-us"), language model and dictionary.
    static QString defaultModelFolder();
    // Whether the model files are present.
    static bool modelInstalled(const QString& modelFolder = defaultModelFolder());

    // Loads the model; nullptr with `error` set when it cannot.
    static std::unique_ptr<PocketSphinxDecoder> create(const QString& modelFolder, QString* error);
    ~PocketSphinxDecoder();

    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    bool beginUtterance();
    bool process(const std::int16_t* samples, std::size_t count);
    bool endUtterance();
    // The best transcript so far (lower-case words), empty when nothing was heard.
    QString hypothesis();
    // Of `words`, those the dictionary does not know.
    QStringList unknownWords(const QStringList& words);
    // Leans recognition towards `words`: the general language model is interpolated with a
    // small one in which each known word of the list is equally likely. An empty list returns
    // to the general model. Between utterances only.
    bool setHints(const QStringList& words);

private:
    struct Handles;
    explicit PocketSphinxDecoder(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
};
