#pragma once

#include "Models/TrainedModel.h"
#include "Platform/SerialQueue.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

// Keeps the prediction model across launches in "ngram_model.json" in the application's
// support folder.
//
// Every file access runs on the serial queue "com.quillora.ngrampersistence": save() queues a
// write and returns at once; load() runs on the queue and so waits for the saves queued before
// it (call it off the main thread). The file is JSON, pretty-printed with sorted keys, written
// atomically with mode 0600; a file of another version is ignored (and replaced by the next
// save).
class NGramModelPersistence {
public:
    // `filePath` overrides the file's location; by default it is "ngram_model.json" in
    // AppPaths::applicationSupport(). The folder is created by the first save if missing.
    explicit NGramModelPersistence(QString filePath = {});
    // Finishes the saves still queued.
    ~NGramModelPersistence();
    NGramModelPersistence(const NGramModelPersistence&) = delete;
    NGramModelPersistence& operator=(const NGramModelPersistence&) = delete;

    // Writes a copy of `model` in the background. Failures are logged.
    void save(TrainedModel model);

    // The saved model, or absent when there is no file or it is unreadable, undecodable or
    // of another version (the last three are logged).
    std::optional<TrainedModel> load();

    QString filePath() const;

    // The file form of a model.
    static QByteArray encode(const TrainedModel& model);
    // Reads the file form; absent with `error` set when a key is missing or a value has the
    // wrong type. The version is not checked here.
    static std::optional<TrainedModel> decode(const QByteArray& bytes, QString* error = nullptr);
    static std::optional<TrainedModel> decode(const QJsonDocument& document, QString* error = nullptr);

private:
    void performSave(const TrainedModel& model);
    std::optional<TrainedModel> performLoad();

    QString m_filePath;
    // Declared last so that it is destroyed first, finishing its saves.
    SerialQueue m_queue;
};
