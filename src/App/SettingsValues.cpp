#include "App/SettingsValues.h"

#include <QFontDatabase>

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

QFont makeFont(const TerminalFontChoice& choice, qreal size)
{
    return choice.isSystemMonospaced() ? systemMonospacedFont(size) : makeFont(choice.familyName(), size);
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
