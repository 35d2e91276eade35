#include "Platform/TerminalView/TerminalFontFallback.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>

#include <memory>

namespace {

constexpr std::uint8_t none = 255;

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};

bool hasCharacter(FcPattern* font, char32_t character)
{
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && FcCharSetHasChar(charset, character);
}

bool isColor(FcPattern* font)
{
    FcBool color = FcFalse;
    return FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color;
}

struct Found {
    QString family;
    bool color = false;
};

// The family of the best installed font that has `character`, preferring the families that
// fontconfig ranks closest to `family` (and colour fonts when `wantColor`).
Found searchFamily(const QString& family, char32_t character, bool wantColor)
{
    if (!FcInit())
        return {};
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    const QByteArray familyName = family.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.constData()));
    std::unique_ptr<FcCharSet, CharSetDeleter> charset(FcCharSetCreate());
    FcCharSetAddChar(charset.get(), character);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
    if (wantColor)
        FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts)
        return {};
    FcPattern* chosen = nullptr;
    for (int pass = wantColor ? 0 : 1; pass < 2 && !chosen; ++pass) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            if (hasCharacter(font, character) && (pass == 1 || isColor(font))) {
                chosen = font;
                break;
            }
        }
    }
    FcChar8* name = nullptr;
    if (!chosen || FcPatternGetString(chosen, FC_FAMILY, 0, &name) != FcResultMatch)
        return {};
    return {QString::fromUtf8(reinterpret_cast<const char*>(name)), isColor(chosen)};
}

} // namespace

TerminalFontFallback::TerminalFontFallback(const QFont& primary)
    : m_primary(primary)
    , m_primaryRaw(QRawFont::fromFont(primary))
    , m_basic(0x10000, 0)
{
    m_fonts.push_back(primary);
    m_rawFonts.push_back(m_primaryRaw);
    m_color.push_back(false);
}

bool TerminalFontFallback::isEmojiPresentation(char32_t character)
{
    return u_hasBinaryProperty(static_cast<UChar32>(character), UCHAR_EMOJI_PRESENTATION);
}

bool TerminalFontFallback::primaryHas(char32_t character)
{
    return lookUp(character) == 0;
}

const QFont& TerminalFontFallback::fontFor(char32_t character, bool* found)
{
    return fontAt(lookUp(character), found);
}

const QFont& TerminalFontFallback::emojiFontFor(char32_t character, bool* found)
{
    auto known = m_emoji.find(character);
    if (known == m_emoji.end())
        known = m_emoji.emplace(character, findColorFallback(character)).first;
    return fontAt(known->second, found);
}

const QFont& TerminalFontFallback::fontAt(int index, bool* found) const
{
    if (found)
        *found = index >= 0;
    return m_fonts[static_cast<std::size_t>(std::max(0, index))];
}

QString TerminalFontFallback::fallbackFamily(char32_t character)
{
    const int index = lookUp(character);
    return index > 0 ? m_fonts[static_cast<std::size_t>(index)].family() : QString();
}

int TerminalFontFallback::lookUp(char32_t character)
{
    if (character < 0x10000) {
        std::uint8_t& entry = m_basic[character];
        if (entry == 0) {
            const int index = findFallback(character);
            entry = index < 0 ? none : static_cast<std::uint8_t>(std::min(index + 1, 254));
        }
        return entry == none ? -1 : entry - 1;
    }
    const auto known = m_other.find(character);
    if (known != m_other.end())
        return known->second;
    const int index = findFallback(character);
    m_other.emplace(character, index);
    return index;
}

int TerminalFontFallback::findFallback(char32_t character)
{
    const bool emoji = isEmojiPresentation(character);
    // An emoji is drawn in colour even when the terminal's font has a plain glyph for it.
    if (!emoji && m_primaryRaw.supportsCharacter(static_cast<uint>(character)))
        return 0;
    if (const int known = knownFallback(character, emoji); known > 0)
        return known;
    const Found found = searchFamily(m_primary.family(), character, emoji);
    const int index = found.family.isEmpty() ? -1 : fontOfFamily(found.family, found.color, character);
    if (index >= 0)
        return index;
    return m_primaryRaw.supportsCharacter(static_cast<uint>(character)) ? 0 : -1;
}

int TerminalFontFallback::knownFallback(char32_t character, bool colorOnly) const
{
    // A family found before covers many more characters of its script.
    for (std::size_t i = 1; i < m_rawFonts.size(); ++i) {
        if ((!colorOnly || m_color[i]) && m_rawFonts[i].supportsCharacter(static_cast<uint>(character)))
            return static_cast<int>(i);
    }
    return -1;
}

int TerminalFontFallback::findColorFallback(char32_t character)
{
    if (const int known = knownFallback(character, true); known > 0)
        return known;
    const Found found = searchFamily(m_primary.family(), character, true);
    const int index = found.color ? fontOfFamily(found.family, true, character) : -1;
    // Without a colour font that has it, it is drawn as it would be without the selector.
    return index > 0 ? index : lookUp(character);
}

int TerminalFontFallback::fontOfFamily(const QString& family, bool color, char32_t character)
{
    for (std::size_t i = 1; i < m_fonts.size(); ++i) {
        if (m_fonts[i].family() == family)
            return static_cast<int>(i);
    }
    if (m_fonts.size() >= 250)
        return 0;
    QFont font(family);
    if (m_primary.pixelSize() > 0)
        font.setPixelSize(m_primary.pixelSize());
    else
        font.setPointSizeF(m_primary.pointSizeF());
    font.setBold(m_primary.bold());
    font.setItalic(m_primary.italic());
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || !raw.supportsCharacter(static_cast<uint>(character)))
        return -1;
    m_fonts.push_back(font);
    m_rawFonts.push_back(raw);
    m_color.push_back(color);
    return static_cast<int>(m_fonts.size() - 1);
}
