#pragma once

#include "Models/CommandEntry.h"
#include "Models/NGramPrediction.h"
#include "Models/TrainedModel.h"
#include "Platform/SerialQueue.h"

#include <QStringList>

#include <atomic>
#include <vector>

class Clock;

// The trigram model behind whole-line command prediction.
//
// It owns the trained data and the serial queue "com.quillora.ngrammodel" that every access
// to it goes through: train() queues an incremental pass and returns at once; predict(),
// loadModel() and snapshot() run synchronously on the queue, so they see every pass queued
// before them. A whole model is built apart with trainedModel() (on any thread) and swapped
// in with loadModel().
class NGramModel {
public:
    // `clock` stamps the end of each training pass.
    explicit NGramModel(const Clock* clock = nullptr);
    // Drops the passes still queued.
    ~NGramModel();
    NGramModel(const NGramModel&) = delete;
    NGramModel& operator=(const NGramModel&) = delete;

    // At most 8 whole command lines for the tokens of the typed line (as typed; the last one
    // is the word being typed, possibly empty) in the working directory `cwd` (may be empty),
    // best first.
    std::vector<NGramPrediction> predict(const QStringList& tokens, const QString& cwd);

    // Learns the entries in the background (decay, learn, prune, normalise, budget). Commands
    // that are not learnable (see NGramTraining::isLearnable) are left out.
    void train(std::vector<CommandEntry> entries);

    // Learns one command the moment a session's shell ran it, as the shell reported it (not
    // trimmed), in the working directory `directory`. A command without words, one typed with
    // a leading blank and one holding control characters are not learned.
    void trainExecutedCommand(const QString& command, const QString& directory);

    // Replaces the trained data, after every pass queued before.
    void loadModel(TrainedModel model);

    // A copy of the trained data, after every pass queued before.
    TrainedModel snapshot();

    // Builds a whole model from history entries on the caller's thread.
    static TrainedModel trainedModel(const std::vector<CommandEntry>& entries, const Clock* clock = nullptr);

    // The prediction rules over a model value; predict() runs this on the queue.
    static std::vector<NGramPrediction> predictions(const TrainedModel& model, const QStringList& tokens, const QString& cwd);

    // The most predictions one call gives.
    static constexpr int maxPredictions = 8;

private:
    QDateTime now() const;

    const Clock* m_clock;
    TrainedModel m_model;
    std::atomic_bool m_closing = false;
    // Declared last so that it is destroyed first, while the model still exists.
    SerialQueue m_queue;
};
