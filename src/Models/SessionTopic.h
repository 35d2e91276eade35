#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What a session is being used for, derived from its recent commands by SessionTopicAnalyzer.
// The session keeps only the latest topic; it is never written to the session list.
struct SessionTopic {
    // A short title such as "Committing Fix"; empty means the session has no topic yet.
    QString headline;
    // A few lower-case words, the first naming the activity ("commit", "tool", ...).
    QStringList tags;
    // How many of the session's commands counted (noise such as ls or cd excluded).
    int commandCount = 0;
    // When the analysis ran.
    QDateTime lastUpdated;

    // The keys "headline", "tags", "commandCount" and "lastUpdated" (seconds since
    // 2001-01-01T00:00:00Z).
    QJsonObject toJson() const;
    // Absent unless all four keys are present with the right types.
    static std::optional<SessionTopic> fromJson(const QJsonObject& object);

    friend bool operator==(const SessionTopic&, const SessionTopic&) = default;
};
