#include "App/TerminalFontChoice.h"

#include "Platform/MonospaceFontFamilies.h"

namespace {

const QString systemRawValue = QStringLiteral("systemMonospaced");

// The raw values of the first stored form and the fonts they named.
std::optional<QString> formerFontName(const QString& raw)
{
    if (raw == QLatin1String("menlo"))
        return QStringLiteral("Menlo");
    if (raw == QLatin1String("monaco"))
        return QStringLiteral("Monaco");
    if (raw == QLatin1String("courier"))
        return QStringLiteral("Courier");
    return std::nullopt;
}

} // namespace

TerminalFontChoice::Catalog TerminalFontChoice::Catalog::system()
{
    Catalog catalog;
    catalog.families = MonospaceFontFamilies::installed();
    catalog.defaultFamily = MonospaceFontFamilies::nearest(QStringLiteral("monospace"));
    catalog.nearest = [](const QString& requested) { return MonospaceFontFamilies::nearest(requested); };
    return catalog;
}

TerminalFontChoice TerminalFontChoice::family(const QString& name)
{
    TerminalFontChoice choice;
    choice.m_family = name;
    return choice;
}

QString TerminalFontChoice::rawValue() const
{
    return isSystemMonospaced() ? systemRawValue : m_family;
}

QString TerminalFontChoice::title() const
{
    return isSystemMonospaced() ? QStringLiteral("System Monospaced") : m_family;
}

std::optional<TerminalFontChoice> TerminalFontChoice::fromRawValue(const QString& raw, const Catalog& fonts)
{
    if (raw == systemRawValue)
        return systemMonospaced;
    if (const std::optional<QString> former = formerFontName(raw)) {
        const std::optional<QString> nearest = fonts.nearest ? fonts.nearest(*former) : std::nullopt;
        if (!nearest || nearest == fonts.defaultFamily || !fonts.families.contains(*nearest))
            return systemMonospaced;
        return family(*nearest);
    }
    if (raw.isEmpty() || raw == systemRawValue || !fonts.families.contains(raw))
        return std::nullopt;
    return family(raw);
}

QList<TerminalFontChoice> TerminalFontChoice::offered(const Catalog& fonts)
{
    QList<TerminalFontChoice> choices{systemMonospaced};
    for (const QString& name : fonts.families)
        choices.append(family(name));
    return choices;
}
