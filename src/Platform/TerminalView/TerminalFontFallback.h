#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <unordered_map>
#include <vector>

// Which font draws a character in the terminal: the terminal's own font when it has the
// character, otherwise a font that fontconfig finds for it (a colour font first for characters
// that are emoji by default). Each character is looked up once; a family once found is reused
// for every character it covers, so painting never searches fonts again.
class TerminalFontFallback {
public:
    explicit TerminalFontFallback(const QFont& primary);

    // Whether the terminal's own font has the character.
    bool primaryHas(char32_t character);
    // The font to draw `character` with: the primary font, or a fallback at the same pixel
    // size. `found` (optional) is false when no installed font has the character.
    const QFont& fontFor(char32_t character, bool* found = nullptr);
    // The font to draw `character` with when it asks for emoji presentation (followed by
    // U+FE0F): a colour font that has it, else what fontFor() gives.
    const QFont& emojiFontFor(char32_t character, bool* found = nullptr);
    // The fallback family for `character` ("" for the primary font or when none has it).
    QString fallbackFamily(char32_t character);

    // Whether the character is shown as a colour emoji unless asked otherwise.
    static bool isEmojiPresentation(char32_t character);

private:
    // Index into m_fonts; 0 is the primary font, -1 none found.
    int lookUp(char32_t character);
    int findFallback(char32_t character);
    int findColorFallback(char32_t character);
    // The first fallback font already loaded that has `character` (a colour one when
    // `colorOnly`), or -1.
    int knownFallback(char32_t character, bool colorOnly) const;
    const QFont& fontAt(int index, bool* found) const;
    // The index of a font of `family` at the primary font's size, added when new; -1 when the
    // family can't be loaded or lacks the character.
    int fontOfFamily(const QString& family, bool color, char32_t character);

    QFont m_primary;
    QRawFont m_primaryRaw;
    // 0 unknown, otherwise 1 + the index into m_fonts, 255 nothing has it (for the BMP).
    std::vector<std::uint8_t> m_basic;
    std::unordered_map<char32_t, int> m_other;
    // Characters asked for as emoji, by the font found for them.
    std::unordered_map<char32_t, int> m_emoji;
    std::vector<QFont> m_fonts;
    std::vector<QRawFont> m_rawFonts;
    std::vector<bool> m_color;
};
