#pragma once

#include "Services/NGramModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The process-wide suggestion engine, as the session store feeds it: the working directory of
// the session whose shell last changed folder, and every command a local session ran.
//
// Each executed command trains the prediction model at once, with the current working
// directory as its context, and goes first in the list of recent commands. Loading the model from its file and the history, and answering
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

    static constexpr int maximumRecentCommands = 10;

    // Learns one executed command at once and puts it first among the recent commands. A
    // command the model may not learn (no words, a control character, a leading blank) is
    // ignored.
    void incrementalUpdate(const QString& command);

    // The latest executed commands, newest first, at most maximumRecentCommands.
    QStringList recentCommands() const { return m_recentCommands; }

    NGramModel& model() { return m_model; }

private:
    QString m_currentCWD;
    QStringList m_recentCommands;
    NGramModel m_model;
};
