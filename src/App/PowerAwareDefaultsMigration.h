#pragma once

#include <QString>

class UserDefaults;

// A one-time rewrite of two stored settings onto their automatic choice, from the time when
// the renderer and frame rate had no automatic case. Called at every start before the
// settings are read; it does its work only once per defaults domain.
namespace PowerAwareDefaultsMigration {

// The integer key that records that the rewrite ran (missing reads as 0; 1 afterwards).
inline const QString versionKey = QStringLiteral("powerAwareDefaultsMigrationVersion");

// Unless the version recorded under versionKey is 1 or more: stores "automatic" under
// `rendererKey` when it holds exactly "cpu", and under `frameRateKey` when it holds exactly
// "matchDisplay", then records version 1. Any other stored value is left alone.
void run(UserDefaults& defaults, const QString& rendererKey, const QString& frameRateKey);

} // namespace PowerAwareDefaultsMigration
