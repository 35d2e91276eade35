#pragma once

#include <QString>

// One option of a command description: the flag as typed (-l, --all) and what it does.
struct CommandOption {
    QString flag;
    QString description;

    const QString& id() const { return flag; }

    friend bool operator==(const CommandOption&, const CommandOption&) = default;
};
