#include "support/SpokenAudio.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QByteArray synthesiseSpeech(const QString& phrase)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    QTemporaryDir dir;
    if (espeak.isEmpty() || sox.isEmpty() || !dir.isValid())
        return {};
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    // The Klatt variant of the US voice, slightly slow, with a little silence on each side as a
    // speaker would leave; the plain formant voice is far harder for the acoustic model.
    if (!run(espeak, {QStringLiteral("-v"), QStringLiteral("en-us+klatt"), QStringLiteral("-s"), QStringLiteral("130"),
                      QStringLiteral("-w"), wav, phrase}))
        return {};
    if (!run(sox, {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                   QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                   QStringLiteral("-t"), QStringLiteral("raw"), raw, QStringLiteral("pad"), QStringLiteral("0.3"),
                   QStringLiteral("0.5")}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
