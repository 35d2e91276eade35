#include "App/SettingsValues.h"

#include <QFontDatabase>

std::optional<QString> fontFamilyName(TerminalFontChoice choice)
{
    switch (choice) {
    case TerminalFontChoice::systemMonospaced:
        return std::nullopt;
    case TerminalFontChoice::menlo:
        return QStringLiteral("Menlo");
    case TerminalFontChoice::monaco:
        return QStringLiteral("Monaco");
    case TerminalFontChoice::courier:
        return QStringLiteral("Courier");
    }
    return std::nullopt;
}

QFont systemMonospacedFont(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

QFont makeFont(const QString& family, qreal size)
{
    // QFont never fails: an unknown family silently becomes whatever fontconfig substitutes,
    // which need not be monospaced. Ask the font database first.
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return systemMonospacedFont(size);
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

QFont makeFont(TerminalFontChoice choice, qreal size)
{
    const std::optional<QString> family = fontFamilyName(choice);
    return family ? makeFont(*family, size) : systemMonospacedFont(size);
}

int visualEffectMaterial(WindowMaterial material)
{
    switch (material) {
    case WindowMaterial::underWindow:
        return 21;
    case WindowMaterial::sidebar:
        return 7;
    case WindowMaterial::headerView:
        return 10;
    case WindowMaterial::hudWindow:
        return 13;
    }
    return 21;
}

std::optional<double> updateSpeedInterval(UpdateSpeed speed)
{
    bool ok = false;
    const double seconds = rawValue(speed).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return seconds;
}
