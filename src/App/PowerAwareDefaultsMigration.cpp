#include "App/PowerAwareDefaultsMigration.h"

#include "Platform/UserDefaults.h"

namespace PowerAwareDefaultsMigration {

void run(UserDefaults& defaults, const QString& rendererKey, const QString& frameRateKey)
{
    // The version is written as an integer; a number stored some other way still counts, so a
    // hand-edited 1.0 does not run the rewrite a second time.
    if (defaults.doubleValue(versionKey).value_or(0) >= 1)
        return;
    if (defaults.stringValue(rendererKey) == QStringLiteral("cpu"))
        defaults.setString(rendererKey, QStringLiteral("automatic"));
    if (defaults.stringValue(frameRateKey) == QStringLiteral("matchDisplay"))
        defaults.setString(frameRateKey, QStringLiteral("automatic"));
    defaults.setInteger(versionKey, 1);
}

} // namespace PowerAwareDefaultsMigration
