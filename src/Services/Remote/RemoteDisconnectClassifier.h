#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Explains why a remote session ended, in one sentence for the reconnect banner, from the
// client's exit status and the last lines of terminal text: ssh reports its own failures with
// status 255 and a line such as "Connection refused"; a wrapper that ran ssh may report
// "exited with return code [255]".
//
// A pure function; callable on any thread.
namespace RemoteDisconnectClassifier {

// How many of the last non-empty lines of the tail are looked at.
inline constexpr int consideredLines = 12;

// The sentence, or absent when the session simply ended (logged out).
std::optional<QString> reason(std::optional<std::int32_t> exitStatus, const QString& outputTail);

} // namespace RemoteDisconnectClassifier
