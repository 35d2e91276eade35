/*
 * Builds a bitmap from the sorted emoji ranges for code points below emojiStyleBitsEnd, and
 * binary-searches the same ranges for higher ones.
 */
#include "Platform/Terminal/TerminalCharacterWidth.h"

#include <algorithm>
#include <iterator>

#include "TerminalCharacterWidthData.inc"

const std::array<std::uint64_t, TerminalCharacterWidth::emojiStyleBitsEnd / 64> TerminalCharacterWidth::s_emojiStyleBits = [] {
    std::array<std::uint64_t, emojiStyleBitsEnd / 64> bits{};
    for (const auto& range : s_emojiStyleBases) {
        // The second test keeps the word index inside the array; U+2764 sets bit 36 of word 157.
        for (char32_t c = range[0]; c <= range[1] && c < emojiStyleBitsEnd; ++c)
            bits[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    return bits;
}();

bool TerminalCharacterWidth::isEmojiStyleBaseAbove(char32_t character)
{
    const auto* end = std::end(s_emojiStyleBases);
    const auto* range = std::lower_bound(std::begin(s_emojiStyleBases), end, character,
                                         [](const char32_t (&r)[2], char32_t c) { return r[1] < c; });
    // The first range ending at or after the character may still start beyond it.
    return range != end && character >= (*range)[0];
}
