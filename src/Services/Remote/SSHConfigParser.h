#pragma once

#include "Services/Remote/SSHConfigHost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reads the host aliases of an ssh client configuration file (and the files it includes) with
// the four settings the host list shows. It is not an evaluator of the configuration:
// patterns with "*" or "?" and negated ones ("!name") declare no alias, Match blocks and every
// other keyword are ignored, and nothing is inherited from pattern blocks. The first value met
// for a field of an alias wins, across blocks and files, in reading order.
//
// Include arguments are read in order, each glob's matches sorted; "~/" means `home`, and a
// relative path is taken under `home`/.ssh. Files are nested at most 16 deep and each path is
// read once. An Include below a Host line is read by the client only for the hosts that line
// matches (below a Match line, for hosts we cannot tell), so aliases declared in such a file
// count only when they match it. Nothing fails: what cannot be read contributes nothing.
namespace SSHConfigParser {

static constexpr int maximumIncludeDepth = 16;

// Every alias of `configPath`, in order of first appearance on a Host line.
QList<SSHConfigHost> hosts(const QString& configPath, const QString& home);

// One line as its keyword, lower-cased, and its arguments; absent for a blank line, a comment
// or a line without keyword. "Host=a", "Host = a" and "HOST  a" read alike.
std::optional<std::pair<QString, QStringList>> split(const QString& line);

} // namespace SSHConfigParser
