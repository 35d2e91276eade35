#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One row of the merged host list: a recent connection or an alias of the ssh configuration.
// Its identity is its launch command (unique within one list).
struct SSHHostEntry {
    enum class Source { recent, config };

    QString name;
    std::optional<QString> detail;
    QString launchCommand;
    Source source = Source::config;
    // When a recent connection was made; invalid for a configuration alias.
    QDateTime lastConnectedAt;

    friend bool operator==(const SSHHostEntry&, const SSHHostEntry&) = default;
};
