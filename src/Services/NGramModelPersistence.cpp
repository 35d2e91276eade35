#include "Services/NGramModelPersistence.h"

#include "Platform/AppPaths.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFile.h"
#include "Platform/Log.h"
#include "Services/NGramTraining.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcNGramModelPersistence, "Quillora.NGramModelPersistence")

namespace {

const QString fileName = QStringLiteral("ngram_model.json");
const QString versionKey = QStringLiteral("version");
const QString lastTrainedKey = QStringLiteral("lastTrained");
const QString trigramKey = QStringLiteral("trigramProbabilities");
const QString cwdKey = QStringLiteral("cwdContextIndex");
const QString unigramKey = QStringLiteral("unigramFrequencies");
const QString commandKey = QStringLiteral("commandFrequencies");
// Not read by older builds, which ignore unknown keys; written only when not empty.
const QString spellingsKey = QStringLiteral("tokenSpellings");

// The model file holds the user's command history in another form: only the user may read it.
constexpr int fileMode = 0600;

// A QJsonObject keeps its members sorted and moves the later ones on every insertion, so
// members are inserted in ascending order: each one then lands at the end.
template <typename Map, typename KeyOf>
std::vector<typename Map::const_iterator> inKeyOrder(const Map& map, KeyOf keyOf)
{
    std::vector<typename Map::const_iterator> entries;
    entries.reserve(map.size());
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
    return entries;
}

const QString& qtKey(const auto& entry)
{
    return entry.key();
}

const QString& stdKey(const auto& entry)
{
    return entry->first;
}

QJsonObject encodeTable(const TrainedModel::ProbabilityTable& table)
{
    QJsonObject object;
    for (const auto& outer : inKeyOrder(table, [](const auto& entry) -> const QString& { return qtKey(entry); })) {
        QJsonObject inner;
        for (const auto& entry : inKeyOrder(outer.value(), [](const auto& entry) -> const QString& { return stdKey(entry); }))
            inner.insert(entry->first, entry->second);
        object.insert(outer.key(), inner);
    }
    return object;
}

template <typename Value>
QJsonObject encodeFlat(const QHash<QString, Value>& table)
{
    QJsonObject object;
    for (const auto& entry : inKeyOrder(table, [](const auto& entry) -> const QString& { return qtKey(entry); }))
        object.insert(entry.key(), entry.value());
    return object;
}

// A JSON number that is a whole number within the 64-bit range.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    if (number != std::floor(number) || std::fabs(number) >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

class Decoder {
public:
    explicit Decoder(const QJsonObject& root)
        : m_root(root)
    {
    }

    const QString& error() const { return m_error; }

    const QJsonValue* member(const QString& key)
    {
        const auto found = m_root.constFind(key);
        if (found == m_root.constEnd()) {
            fail(QStringLiteral("the key \"%1\" is missing").arg(key));
            return nullptr;
        }
        m_value = found.value();
        return &m_value;
    }

    bool table(const QString& key, TrainedModel::ProbabilityTable& table)
    {
        const QJsonValue* value = member(key);
        if (!value)
            return false;
        if (!value->isObject())
            return fail(QStringLiteral("\"%1\" is not an object").arg(key));
        const QJsonObject object = value->toObject();
        table.reserve(object.size());
        for (auto outer = object.constBegin(); outer != object.constEnd(); ++outer) {
            if (!outer.value().isObject())
                return fail(QStringLiteral("\"%1\" of \"%2\" is not an object").arg(outer.key(), key));
            const QJsonObject innerObject = outer.value().toObject();
            TrainedModel::Distribution& inner = table[outer.key()];
            inner.reserve(innerObject.size());
            for (auto entry = innerObject.constBegin(); entry != innerObject.constEnd(); ++entry) {
                if (!entry.value().isDouble())
                    return fail(QStringLiteral("a value under \"%1\" is not a number").arg(key));
                inner.emplace(entry.key(), entry.value().toDouble());
            }
        }
        return true;
    }

    bool counts(const QString& key, TrainedModel::CountTable& table)
    {
        const QJsonValue* value = member(key);
        if (!value)
            return false;
        if (!value->isObject())
            return fail(QStringLiteral("\"%1\" is not an object").arg(key));
        const QJsonObject object = value->toObject();
        table.reserve(object.size());
        for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
            const auto count = integerValue(entry.value());
            if (!count)
                return fail(QStringLiteral("a value of \"%1\" is not an integer").arg(key));
            table.insert(entry.key(), *count);
        }
        return true;
    }

    bool fail(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

private:
    const QJsonObject& m_root;
    QJsonValue m_value;
    QString m_error;
};

// Error texts name the file; paths are private in the log.
QByteArray loggable(QString error, const QString& path)
{
    const QFileInfo info(path);
    error.replace(info.absoluteFilePath(), Log::privateText(info.absoluteFilePath()));
    error.replace(info.absolutePath(), Log::privateText(info.absolutePath()));
    return error.toUtf8();
}

} // namespace

NGramModelPersistence::NGramModelPersistence(QString filePath)
    : m_filePath(filePath.isEmpty() ? AppPaths::applicationSupport() + QLatin1Char('/') + fileName : std::move(filePath))
    , m_queue(QStringLiteral("com.quillora.ngrampersistence"))
{
}

NGramModelPersistence::~NGramModelPersistence() = default;

QString NGramModelPersistence::filePath() const
{
    return m_filePath;
}

void NGramModelPersistence::save(TrainedModel model)
{
    m_queue.async([this, model = std::move(model)] { performSave(model); });
}

std::optional<TrainedModel> NGramModelPersistence::load()
{
    std::optional<TrainedModel> result;
    m_queue.sync([&] { result = performLoad(); });
    return result;
}

QByteArray NGramModelPersistence::encode(const TrainedModel& model)
{
    QJsonObject root;
    root.insert(versionKey, model.version);
    root.insert(lastTrainedKey, Iso8601::format(model.lastTrained));
    root.insert(trigramKey, encodeTable(model.trigramProbabilities));
    root.insert(cwdKey, encodeTable(model.cwdContextIndex));
    root.insert(unigramKey, encodeFlat(model.unigramFrequencies));
    root.insert(commandKey, encodeFlat(model.commandFrequencies));
    if (!model.tokenSpellings.isEmpty())
        root.insert(spellingsKey, encodeFlat(model.tokenSpellings));
    return JsonFile::serialize(root, JsonFile::Style::PrettySorted);
}

std::optional<TrainedModel> NGramModelPersistence::decode(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    return decode(document, error);
}

std::optional<TrainedModel> NGramModelPersistence::decode(const QJsonDocument& document, QString* error)
{
    const auto failed = [&](const QString& text) -> std::optional<TrainedModel> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (!document.isObject())
        return failed(QStringLiteral("the top level is not an object"));
    const QJsonObject root = document.object();
    Decoder decoder(root);
    TrainedModel model;

    const QJsonValue* version = decoder.member(versionKey);
    if (!version)
        return failed(decoder.error());
    const auto versionNumber = integerValue(*version);
    if (!versionNumber)
        return failed(QStringLiteral("\"version\" is not an integer"));
    model.version = *versionNumber;

    const QJsonValue* lastTrained = decoder.member(lastTrainedKey);
    if (!lastTrained)
        return failed(decoder.error());
    const auto date = lastTrained->isString() ? Iso8601::parse(lastTrained->toString()) : std::nullopt;
    if (!date)
        return failed(QStringLiteral("\"lastTrained\" is not an ISO 8601 date"));
    model.lastTrained = *date;

    if (!decoder.table(trigramKey, model.trigramProbabilities) || !decoder.table(cwdKey, model.cwdContextIndex)
        || !decoder.counts(unigramKey, model.unigramFrequencies) || !decoder.counts(commandKey, model.commandFrequencies))
        return failed(decoder.error());

    // Spellings are a convenience: a bad one is skipped, never a reason to drop the model.
    const QJsonObject spellings = root.value(spellingsKey).toObject();
    for (auto entry = spellings.constBegin(); entry != spellings.constEnd(); ++entry) {
        const QString spelling = entry.value().toString();
        if (model.unigramFrequencies.contains(entry.key()) && spelling.toLower() == entry.key()
            && !NGramTraining::containsControlCharacter(spelling))
            model.tokenSpellings.insert(entry.key(), spelling);
    }
    return model;
}

void NGramModelPersistence::performSave(const TrainedModel& model)
{
    const QString& path = m_filePath;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        qCCritical(lcNGramModelPersistence, "Failed to save model: %s", loggable(QStringLiteral("Could not create the folder %1").arg(folder), path).constData());
        return;
    }
    if (const auto error = JsonFile::writeAtomically(path, encode(model), fileMode))
        qCCritical(lcNGramModelPersistence, "Failed to save model: %s", loggable(*error, path).constData());
}

std::optional<TrainedModel> NGramModelPersistence::performLoad()
{
    const QString& path = m_filePath;
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (read.status == JsonFile::ReadStatus::Missing)
        return std::nullopt;
    QString error = read.error;
    std::optional<TrainedModel> model;
    if (read.status == JsonFile::ReadStatus::Ok)
        model = decode(read.document, &error);
    if (!model) {
        qCCritical(lcNGramModelPersistence, "Failed to load model: %s", loggable(error, path).constData());
        return std::nullopt;
    }
    if (model->version != TrainedModel::currentVersion) {
        qCInfo(lcNGramModelPersistence, "Discarding n-gram model snapshot with version %lld", static_cast<long long>(model->version));
        return std::nullopt;
    }
    return model;
}
