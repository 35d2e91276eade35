#include "Platform/Speech/SpeechModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The first entry of `folder` whose name ends in one of `suffixes` (checked in that order),
// leaving out names that contain `exclude`.
QString firstFile(const QDir& folder, const QStringList& suffixes, const QString& exclude)
{
    const QStringList names = folder.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& suffix : suffixes) {
        for (const QString& name : names) {
            if (name.endsWith(suffix, Qt::CaseInsensitive) && !name.contains(exclude, Qt::CaseInsensitive))
                return folder.filePath(name);
        }
    }
    return {};
}

} // namespace

QStringList SpeechModel::roots()
{
    QStringList candidates;
    const QString overridden = qEnvironmentVariable("QUILLORA_SPEECH_MODELS");
    if (!overridden.isEmpty()) {
        candidates = overridden.split(u':', Qt::SkipEmptyParts);
    } else {
        candidates.append(QStringLiteral("/usr/share/pocketsphinx/model"));
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            candidates.append(QDir(data).filePath(QStringLiteral("pocketsphinx/model")));
    }
    QStringList roots;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = QDir::cleanPath(candidate);
        if (QFileInfo(path).isDir() && !roots.contains(path))
            roots.append(path);
    }
    return roots;
}

QString SpeechModel::localeIdentifierOfFolder(const QString& name)
{
    static const QRegularExpression tag(QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z]{2}))?$"));
    const QRegularExpressionMatch match = tag.match(name);
    if (!match.hasMatch())
        return {};
    QString identifier = match.captured(1).toLower();
    if (match.hasCaptured(2) && !match.captured(2).isEmpty())
        identifier += u'-' + match.captured(2).toUpper();
    return identifier;
}

std::optional<SpeechModel> SpeechModel::read(const QString& folder)
{
    const QFileInfo info(folder);
    const QString locale = localeIdentifierOfFolder(info.fileName());
    if (locale.isEmpty() || !info.isDir())
        return std::nullopt;
    const QDir dir(folder);
    SpeechModel model;
    model.localeIdentifier = locale;
    model.folder = dir.absolutePath();
    // The acoustic model is the folder itself or one of its folders, whichever holds "mdef".
    if (QFileInfo(dir.filePath(QStringLiteral("mdef"))).isFile()) {
        model.acousticModel = model.folder;
    } else {
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (QFileInfo(dir.filePath(sub + QStringLiteral("/mdef"))).isFile()) {
                model.acousticModel = dir.filePath(sub);
                break;
            }
        }
    }
    // The phone model beside the word model ("en-us-phone.lm.bin") is for phone decoding only.
    model.languageModel = firstFile(dir, {QStringLiteral(".lm.bin"), QStringLiteral(".lm"), QStringLiteral(".lm.dmp"),
                                          QStringLiteral(".arpa")},
                                    QStringLiteral("phone"));
    model.dictionary = firstFile(dir, {QStringLiteral(".dict"), QStringLiteral(".dic")}, QStringLiteral("filler"));
    if (model.acousticModel.isEmpty() || model.languageModel.isEmpty() || model.dictionary.isEmpty())
        return std::nullopt;
    return model;
}

QList<SpeechModel> SpeechModel::installed(const QStringList& roots)
{
    QList<SpeechModel> models;
    QSet<QString> locales;
    for (const QString& root : roots) {
        const QDir dir(root);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const std::optional<SpeechModel> model = read(dir.filePath(name));
            if (!model || locales.contains(model->localeIdentifier))
                continue;
            locales.insert(model->localeIdentifier);
            models.append(*model);
        }
    }
    std::sort(models.begin(), models.end(),
              [](const SpeechModel& a, const SpeechModel& b) { return a.localeIdentifier < b.localeIdentifier; });
    return models;
}
