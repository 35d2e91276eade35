#include "Platform/Terminal/TerminalLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int columns = 9;

// A line of `columns` cells written from a pattern: 'W' a double-width character (its tail
// follows), '.' a blank, any other letter that narrow character.
TerminalLine lineFrom(const char* pattern)
{
    TerminalLine line(1, columns);
    const TerminalCell pen;
    for (int column = 0; pattern[column] != 0 && column < columns; ++column) {
        const char c = pattern[column];
        if (c == 'W') {
            const char32_t wide = U'中';
            line.putCharacter(column++, &wide, 1, 2, pen);
        } else if (c != '.') {
            const char32_t narrow = static_cast<char32_t>(c);
            line.putCharacter(column, &narrow, 1, 1, pen);
        }
    }
    return line;
}

std::string cellsOf(const TerminalLine& line)
{
    std::string dump;
    for (int column = 0; column < line.columns(); ++column) {
        const TerminalCell& cell = line.cell(column);
        dump += std::to_string(cell.packed) + '/' + std::to_string(cell.foreground.kind) + ':'
            + std::to_string(cell.foreground.red) + '/' + std::to_string(cell.background.kind) + ':'
            + std::to_string(cell.background.red) + ' ';
    }
    return dump;
}

} // namespace

// A run of narrow characters is written in one go, with only the double-width characters cut
// by its ends repaired: it must leave the line exactly as writing its characters one by one
// does, wherever it starts and ends among double-width characters.
TEST(TerminalLine, NarrowRunsLandAsCharacterByCharacter)
{
    const char* const patterns[] = {"WWWW.", "aWbWcWd", "WaWWbW", ".........", "abWWWWc"};
    TerminalCell pen;
    pen.packed = TerminalCell::pack(0, TerminalAttribute::Bold);
    pen.foreground = TerminalColor::palette(3);
    pen.background = TerminalColor::rgb(9, 8, 7);
    const std::string text = "xyzuvwrst";
    const std::u32string wideText = U"xyzuvwrst";
    for (const char* pattern : patterns) {
        for (int start = 0; start < columns; ++start) {
            for (int count = 1; start + count <= columns; ++count) {
                TerminalLine expected = lineFrom(pattern);
                for (int i = 0; i < count; ++i)
                    expected.putCharacter(start + i, &wideText[static_cast<std::size_t>(i)], 1, 1, pen);
                TerminalLine ascii = lineFrom(pattern);
                ascii.putNarrowCharacters(start, text.data(), count, pen);
                TerminalLine decoded = lineFrom(pattern);
                decoded.putNarrowCharacters(start, wideText.data(), count, pen);
                EXPECT_EQ(cellsOf(ascii), cellsOf(expected)) << pattern << " from " << start << ", " << count << " characters";
                EXPECT_EQ(cellsOf(decoded), cellsOf(expected)) << pattern << " from " << start << ", " << count << " characters";
            }
        }
    }
}
