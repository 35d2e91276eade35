#pragma once

#include <QByteArray>
#include <QString>

// Speech synthesised with espeak-ng and converted by sox to the recogniser's format (16 kHz
// mono signed 16-bit). Empty when either program is missing or fails.
QByteArray synthesiseSpeech(const QString& phrase);
