#include "Models/AppVersion.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// One piece of a version: its leading number and what follows it.
struct VersionPiece {
    qint64 number = 0;
    QString suffix;
};

VersionPiece parsePiece(const QString& text)
{
    VersionPiece piece;
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0) {
        // No number: a pre-release of 0 ("beta" sorts before "0").
        piece.suffix = text.isEmpty() ? QString() : text;
        return piece;
    }
    bool ok = false;
    piece.number = text.left(digits).toLongLong(&ok);
    if (!ok)
        piece.number = std::numeric_limits<qint64>::max();
    piece.suffix = text.mid(digits);
    return piece;
}

QList<VersionPiece> pieces(const QString& version)
{
    QList<VersionPiece> result;
    for (const QString& part : version.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts))
        result.append(parsePiece(part));
    return result;
}

// <0 when a is older than b, 0 when equal, >0 when newer.
int compare(const VersionPiece& a, const VersionPiece& b)
{
    if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
    if (a.suffix == b.suffix)
        return 0;
    // A number without a suffix is the release; with one, a pre-release of it.
    if (a.suffix.isEmpty())
        return 1;
    if (b.suffix.isEmpty())
        return -1;
    return a.suffix < b.suffix ? -1 : 1;
}

} // namespace

AppVersion AppVersion::fromTexts(const QString* shortText, const QString* buildText)
{
    const std::optional<QString> shortValue = shortText ? std::optional<QString>(shortText->trimmed()) : std::nullopt;
    const std::optional<QString> buildValue = buildText ? std::optional<QString>(buildText->trimmed()) : std::nullopt;
    AppVersion version;
    version.shortVersion = shortValue && !shortValue->isEmpty() ? *shortValue : QStringLiteral("0.0.0");
    if (buildValue && !buildValue->isEmpty())
        version.buildVersion = *buildValue;
    else if (shortValue)
        version.buildVersion = *shortValue;
    else
        version.buildVersion = QStringLiteral("0");
    return version;
}

AppVersion AppVersion::current()
{
    const QString text = QCoreApplication::applicationVersion();
    if (text.isNull())
        return fromTexts(nullptr, nullptr);
    return fromTexts(&text, nullptr);
}

bool AppVersion::isNewer(const QString& candidate, const QString& current)
{
    const QList<VersionPiece> a = pieces(candidate);
    const QList<VersionPiece> b = pieces(current);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const VersionPiece left = i < a.size() ? a.at(i) : VersionPiece();
        const VersionPiece right = i < b.size() ? b.at(i) : VersionPiece();
        if (const int order = compare(left, right); order != 0)
            return order > 0;
    }
    return false;
}
