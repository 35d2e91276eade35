#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/JsonDefaultsStore.h"

namespace {

UserDefaults*& installedStandard()
{
    static UserDefaults* installed = nullptr;
    return installed;
}

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

} // namespace

UserDefaults::UserDefaults(std::unique_ptr<UserDefaultsStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_values(m_store->load())
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    if (UserDefaults* installed = installedStandard())
        return *installed;
    static UserDefaults fileBacked(
        std::make_unique<JsonDefaultsStore>(AppPaths::configuration() + QStringLiteral("/defaults.json")));
    return fileBacked;
}

void UserDefaults::setStandard(UserDefaults* defaults)
{
    installedStandard() = defaults;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (!isInteger(v))
        return std::nullopt;
    return v.toLongLong();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float && !isInteger(v))
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return v.toDateTime();
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return m_values.value(key);
}

void UserDefaults::setBool(const QString& key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { store(key, QVariant::fromValue<qint64>(value)); }
void UserDefaults::setDouble(const QString& key, double value) { store(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { store(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { store(key, value); }
void UserDefaults::setDate(const QString& key, const QDateTime& value) { store(key, value.toUTC()); }
void UserDefaults::setArray(const QString& key, const QVariantList& value) { store(key, value); }
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value) { store(key, value); }

void UserDefaults::remove(const QString& key)
{
    if (m_values.remove(key) == 0)
        return;
    m_store->save(m_values);
    Q_EMIT valueChanged(key);
}

void UserDefaults::store(const QString& key, const QVariant& value)
{
    const auto existing = m_values.constFind(key);
    if (existing != m_values.cend() && existing->typeId() == value.typeId() && *existing == value)
        return;
    m_values.insert(key, value);
    m_store->save(m_values);
    Q_EMIT valueChanged(key);
}
