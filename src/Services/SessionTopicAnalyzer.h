#pragma once

#include "Models/SessionTopic.h"
#include "Services/SessionTopicVocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

class Clock;

// Derives a session's topic (headline, tags, number of commands that counted) from its recent
// commands and current directory, e.g. "Committing Fix" or "Claude Code · PROJ-42".
//
// Stateless and synchronous: the session store calls analyze() on the main thread whenever it
// recomputes a session's topic, and decides itself whether to rename the session.
class SessionTopicAnalyzer {
public:
    using ActivityClass = SessionTopicVocabulary::ActivityClass;

    struct Input {
        // The commands recorded for the session, oldest first.
        QStringList commands;
        // The session's current directory path; empty when unknown.
        QString cwd;
    };

    // `clock` supplies lastUpdated.
    explicit SessionTopicAnalyzer(const Clock* clock = nullptr);

    // The topic of `input`; its headline is empty when fewer than two commands are meaningful.
    SessionTopic analyze(const Input& input) const;

    // The most characters a headline has; longer ones end in "…".
    static constexpr int maxHeadlineLength = 50;

    // Turns a name such as "my_app" or "test-utils" into headline words ("My App", "Utils").
    static QString humanize(const QString& text);

private:
    const Clock* m_clock;
};
