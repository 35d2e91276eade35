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

QByteArray synthesiseSpeech(const QString& phrase, const QString& voice, int wordsPerMinute)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    QTemporaryDir dir;
    if (espeak.isEmpty() || sox.isEmpty() || !dir.isValid())
        return {};
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    if (!run(espeak, {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute),
                      QStringLiteral("-w"), wav, phrase}))
        return {};
    // Without dither (-D): sox otherwise adds fresh noise on every conversion, and the same
    // phrase would not sound alike twice.
    if (!run(sox, {QStringLiteral("-D"), wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                   QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                   QStringLiteral("-t"), QStringLiteral("raw"), raw, QStringLiteral("pad"), QStringLiteral("0.3"),
                   QStringLiteral("0.5")}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
