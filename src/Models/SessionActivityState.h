#pragma once

#include <QString>

#include <optional>

// Whether a session's shell has produced output lately (shown as the row's activity dot).
// Not stored in the session list file.
enum class SessionActivityState {
    Active,
    Idle,
};

namespace SessionActivityStates {

// "active" or "idle".
QString rawValue(SessionActivityState state);

// The state named by `raw`, absent for any other text.
std::optional<SessionActivityState> fromRawValue(const QString& raw);

} // namespace SessionActivityStates
