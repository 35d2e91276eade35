#include "Platform/MonospaceFontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <QSet>

#include <algorithm>
#include <memory>

namespace MonospaceFontFamilies {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

bool isMonospacedText(FcPattern* font)
{
    int spacing = FC_PROPORTIONAL;
    FcBool color = FcFalse;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_MONO)
        return false;
    return !(FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color);
}

std::optional<QString> familyOf(FcPattern* font)
{
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return std::nullopt;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family)).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

QStringList installed()
{
    if (!FcInit())
        return {};
    Pattern pattern(FcPatternCreate());
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_COLOR, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts)
        return {};
    QSet<QString> seen;
    QStringList families;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        if (!isMonospacedText(font))
            continue;
        const std::optional<QString> family = familyOf(font);
        if (family && !seen.contains(*family)) {
            seen.insert(*family);
            families.append(*family);
        }
    }
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return families;
}

std::optional<QString> nearest(const QString& requested)
{
    if (requested.isEmpty() || !FcInit())
        return std::nullopt;
    Pattern pattern(FcPatternCreate());
    const QByteArray family = requested.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || !isMonospacedText(match.get()))
        return std::nullopt;
    return familyOf(match.get());
}

} // namespace MonospaceFontFamilies
