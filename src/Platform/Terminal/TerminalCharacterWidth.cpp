#include "Platform/Terminal/TerminalCharacterWidth.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth blocks and the emoji that are shown wide by default.
constexpr Range wideRanges[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3},
    {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA},
    {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B},
    {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x2E80, 0x303E},
    {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

} // namespace

int TerminalCharacterWidth::lookUp(char32_t character)
{
    // The widths of the first two planes (most scripts, symbols and the emoji), two bits
    // each, worked out once.
    constexpr char32_t tabled = 0x20000;
    static const std::array<std::uint8_t, tabled / 4> table = [] {
        std::array<std::uint8_t, tabled / 4> widths{};
        for (char32_t c = 0; c < tabled; ++c)
            widths[c / 4] = static_cast<std::uint8_t>(widths[c / 4] | compute(c) << (c % 4 * 2));
        return widths;
    }();
    if (character < tabled)
        return table[character / 4] >> (character % 4 * 2) & 3;
    return compute(character);
}

int TerminalCharacterWidth::compute(char32_t character)
{
    if (character < 0x20 || (character >= 0x7F && character < 0xA0) || character > 0x10FFFF)
        return 0;
    if (character >= 0x1160 && character <= 0x11FF)
        return 0; // Hangul medial vowels and final consonants join the syllable before them
    if ((character >= 0x200B && character <= 0x200F) || (character >= 0xFE00 && character <= 0xFE0F))
        return 0; // zero-width space and joiners, variation selectors
    const Range* end = std::end(wideRanges);
    const Range* range = std::lower_bound(std::begin(wideRanges), end, character,
                                          [](const Range& r, char32_t c) { return r.last < c; });
    const bool wide = range != end && character >= range->first;
    // The wide blocks hold a few combining marks (ideographic tone marks, kana voicing marks).
    if (wide && !(character >= 0x302A && character <= 0x302F) && character != 0x3099 && character != 0x309A)
        return 2;
    const QChar::Category category = QChar::category(character);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
        || (category == QChar::Other_Format && character != 0x00AD))
        return 0;
    return wide ? 2 : 1;
}
