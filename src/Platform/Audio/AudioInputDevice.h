#pragma once

#include <QString>

// One audio input: `uid` is the persistent identifier the settings store (the sound server's
// source name), `name` what the user sees (the UID when the device has none).
struct AudioInputDevice {
    QString uid;
    QString name;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};
