#pragma once

#include <QString>

// The running application's version: the marketing version ("1.4.2") and the build number.
struct AppVersion {
    QString shortVersion;
    QString buildVersion;

    // The running executable's version, read afresh: QUILLORA_VERSION as the application object
    // carries it, "0.0.0" and "0" when it has none.
    static AppVersion current();
    // The version from the two texts, trimmed; an empty marketing version reads "0.0.0", an
    // absent build number the marketing text (even when empty).
    static AppVersion fromTexts(const QString* shortText, const QString* buildText);

    // Whether `candidate` is a later release than `current`. Versions are compared piece by
    // piece (split at "."), numerically, a missing piece counting as 0; a piece whose number
    // carries a suffix ("0-beta", "2rc") is a pre-release of that number, so "2.0-beta" is
    // older than "2.0" and "1.2rc.3" older than "1.2.9"; two suffixes compare as text. A piece
    // with no leading digits counts as a pre-release of 0.
    static bool isNewer(const QString& candidate, const QString& current);

    friend bool operator==(const AppVersion&, const AppVersion&) = default;
};
