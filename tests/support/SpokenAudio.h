#pragma once

#include <QByteArray>
#include <QString>

// Speech synthesised with espeak-ng and converted by sox to the recogniser's format (16 kHz
// mono signed 16-bit), with a little silence on each side as a speaker would leave. The
// default voice is the Klatt variant of the US voice, slightly slow; the plain formant voice is
// far harder for the acoustic model. Empty when either program is missing or fails.
QByteArray synthesiseSpeech(const QString& phrase, const QString& voice = QStringLiteral("en-us+klatt"),
                            int wordsPerMinute = 130);
