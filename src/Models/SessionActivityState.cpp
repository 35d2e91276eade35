/*
 * Maps the two activity states to fixed lower-case words and back; matching is exact, so "Active"
 * gives no state.
 */
#include "Models/SessionActivityState.h"

namespace SessionActivityStates {

QString rawValue(SessionActivityState state)
{
    switch (state) {
    case SessionActivityState::Active: return QStringLiteral("active");
    case SessionActivityState::Idle: return QStringLiteral("idle");
    }
    // Reached only by a value outside the enumerators, which then reads as idle.
    return QStringLiteral("idle");
}

std::optional<SessionActivityState> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("active"))
        return SessionActivityState::Active;
    if (raw == QLatin1String("idle"))
        return SessionActivityState::Idle;
    return std::nullopt;
}

} // namespace SessionActivityStates
