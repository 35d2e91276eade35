#pragma once

#include "Services/NGramModel.h"

#include <QObject>
#include <QString>

// The process-wide suggestion engine, as the session store feeds it: the working directory of
// the session whose shell last changed folder, and every command a local session ran.
//
// Each executed command trains the prediction model at once, with the current working
// directory as its context. Loading the model from its file and the history, and answering
// suggestions, join this class with the suggestion overlay.
//
// Main thread only.
class AutocompleteEngine final : public QObject {
    Q_OBJECT

public:
    explicit AutocompleteEngine(QObject* parent = nullptr);
    ~AutocompleteEngine() override;

    // The one engine, made on first use.
    static AutocompleteEngine& shared();

    // The directory used as context when learning or predicting commands.
    QString currentCWD() const { return m_currentCWD; }
    void setCurrentCWD(const QString& path) { m_currentCWD = path; }

    // Learns one executed command at once.
    void incrementalUpdate(const QString& command);

    NGramModel& model() { return m_model; }

private:
    QString m_currentCWD;
    NGramModel m_model;
};
