#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One installed PocketSphinx model: the language it recognises and its three parts, as
// Debian's pocketsphinx-en-us lays them out (/usr/share/pocketsphinx/model/en-us holds the
// acoustic model folder "en-us", the language model "en-us.lm.bin" and the dictionary
// "cmudict-en-us.dict"). More languages are more such folders, each named after its language
// ("fr-fr", "de-de"), under any of the model roots.
struct SpeechModel {
    QString localeIdentifier; // "en-US"
    QString folder;
    QString acousticModel;    // the folder that holds "mdef"
    QString languageModel;    // the general n-gram model (".lm.bin", ".lm", ".lm.dmp" or ".arpa")
    QString dictionary;       // the pronunciation dictionary (".dict" or ".dic")

    // Where models are looked for, in order: $QUILLORA_SPEECH_MODELS (folders separated by
    // ":"), else /usr/share/pocketsphinx/model and "pocketsphinx/model" in each XDG data folder
    // (~/.local/share, /usr/local/share, ...). Existing folders only, without repeats.
    static QStringList roots();

    // The models found in the folders of `roots`, one per language (the first root wins),
    // sorted by locale identifier.
    static QList<SpeechModel> installed(const QStringList& roots = SpeechModel::roots());

    // The model in `folder`, for the language its name gives ("en-us" gives "en-US"); absent
    // when the name is no language tag or a part is missing.
    static std::optional<SpeechModel> read(const QString& folder);

    // The language of a model folder named `name`: "en-us" -> "en-US", "de" -> "de", "pt_br" ->
    // "pt-BR"; empty when `name` is no language tag.
    static QString localeIdentifierOfFolder(const QString& name);
};
