#include "Platform/Terminal/TerminalCharacterWidth.h"

#include <algorithm>
#include <iterator>

#include "TerminalCharacterWidthData.inc"

bool TerminalCharacterWidth::widensWithEmojiPresentation(char32_t character)
{
    const auto* end = std::end(s_emojiStyleBases);
    const auto* range = std::lower_bound(std::begin(s_emojiStyleBases), end, character,
                                         [](const char32_t (&r)[2], char32_t c) { return r[1] < c; });
    return range != end && character >= (*range)[0];
}
