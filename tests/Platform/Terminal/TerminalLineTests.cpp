#include "Platform/Terminal/TerminalCharacterWidth.h"
#include "Platform/Terminal/TerminalLine.h"

#include <gtest/gtest.h>

#include <random>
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

std::string cellOf(const TerminalCell& cell)
{
    return std::to_string(cell.packed) + '/' + std::to_string(cell.foreground.kind) + ':' + std::to_string(cell.foreground.red) + '/'
        + std::to_string(cell.background.kind) + ':' + std::to_string(cell.background.red) + ' ';
}

std::string cellsOf(const TerminalLine& line)
{
    std::string dump;
    for (int column = 0; column < line.columns(); ++column)
        dump += cellOf(line.cell(column));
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

// Characters of mixed widths from a string, as TerminalLine::putCharacters() takes them.
struct StringSource {
    const char32_t* p;
    const char32_t* end;
    bool peek(char32_t& character, int& width) const
    {
        if (p == end)
            return false;
        character = *p;
        width = TerminalCharacterWidth::of(character);
        return true;
    }
    void take() { ++p; }
};

// A run of narrow and double-width characters written in one go must leave the line exactly as
// writing them one by one does, wherever it starts among double-width characters, and stop at
// the right edge or at a character without width just as that would.
TEST(TerminalLine, MixedRunsLandAsCharacterByCharacter)
{
    const char* const patterns[] = {"WWWW.", "aWbWcWd", "WaWWbW", ".........", "abWWWWc"};
    TerminalCell pen;
    pen.packed = TerminalCell::pack(0, TerminalAttribute::UnderlineSingle);
    pen.foreground = TerminalColor::rgb(1, 2, 3);
    const std::u32string texts[] = {U"x中y中中z", U"中中中中中", U"xýz", U"é中"};
    for (const char* pattern : patterns) {
        for (const std::u32string& text : texts) {
            for (int start = 0; start < columns; ++start) {
                for (int right = start + 1; right <= columns; ++right) {
                    TerminalLine expected = lineFrom(pattern);
                    int column = start;
                    std::size_t taken = 0;
                    for (; taken < text.size(); ++taken) {
                        const int width = TerminalCharacterWidth::of(text[taken]);
                        if (width == 0 || column + width > right)
                            break;
                        expected.putCharacter(column, &text[taken], 1, width, pen);
                        column += width;
                    }
                    TerminalLine run = lineFrom(pattern);
                    StringSource source{text.data(), text.data() + text.size()};
                    const int after = run.putCharacters(start, right, pen, source);
                    const std::string where = std::string(pattern) + " from " + std::to_string(start) + " to " + std::to_string(right);
                    EXPECT_EQ(after, column) << where;
                    EXPECT_EQ(source.p - text.data(), static_cast<std::ptrdiff_t>(taken)) << where;
                    EXPECT_EQ(cellsOf(run), cellsOf(expected)) << where;
                }
            }
        }
    }
}

// A line recycled for new text (reset()) keeps its table of combined characters and styles for
// reuse: what it held before must never show again, the new clusters and styles must read and
// copy back exactly, and a line recycled over and over must not grow its table.
TEST(TerminalLine, RecycledLineShowsOnlyItsNewClustersAndStyles)
{
    const TerminalCell pen;
    TerminalCellStyle linked;
    linked.hyperlink = 7;
    TerminalCellStyle overlined;
    overlined.flags = TerminalCellStyle::Overline;

    TerminalLine line(1, columns);
    const std::u32string oldClusters[] = {U"a\u0301", U"\u2764\uFE0F", U"o\u0308\u0323"};
    for (int column = 0; column < 3; ++column) {
        const std::u32string& cluster = oldClusters[column];
        line.putCharacter(column, cluster.data(), static_cast<int>(cluster.size()), 1, pen);
        line.setStyle(column, 1, linked);
    }
    line.reset(2, columns);
    EXPECT_EQ(line.text(TerminalLine::Trailing::Trim), QString());
    for (int column = 0; column < columns; ++column) {
        EXPECT_FALSE(line.cell(column).has(TerminalAttribute::Combined | TerminalAttribute::Styled)) << column;
        EXPECT_TRUE(line.style(column).isPlain()) << column;
    }

    // New text: a cluster where none was, one over an old cluster's cell, a mark added to a
    // plain character, and a style on one cell only.
    const std::u32string fresh = U"e\u0300";
    line.putCharacter(4, fresh.data(), static_cast<int>(fresh.size()), 1, pen);
    const char32_t plain = U'x';
    line.putCharacter(1, &plain, 1, 1, pen);
    line.appendToCell(1, U'\u0302');
    line.putCharacter(2, &plain, 1, 1, pen);
    line.setStyle(2, 1, overlined);
    EXPECT_EQ(line.characters(4), fresh);
    EXPECT_EQ(line.characters(1), U"x\u0302");
    EXPECT_EQ(line.text(TerminalLine::Trailing::Trim), QStringLiteral(" x\u0302x e\u0300"));
    EXPECT_TRUE(line.style(1).isPlain());
    EXPECT_EQ(line.style(2), overlined);

    // Copied into another recycled line, clusters and styles go along.
    TerminalLine other(3, columns);
    other.putCharacter(0, oldClusters[2].data(), 3, 1, pen);
    other.setStyle(0, 1, linked);
    other.reset(4, columns);
    other.copyCells(line, 0, 0, columns);
    EXPECT_EQ(other.text(TerminalLine::Trailing::Trim), line.text(TerminalLine::Trailing::Trim));
    EXPECT_EQ(other.style(2), overlined);
    EXPECT_TRUE(other.style(0).isPlain());

    // Recycled again and again with a cluster each time, the table stays the size it had.
    line.reset(5, columns);
    line.putCharacter(0, fresh.data(), static_cast<int>(fresh.size()), 1, pen);
    const std::size_t settled = line.heapUsage();
    for (int round = 0; round < 1000; ++round) {
        line.reset(6 + static_cast<TerminalLineId>(round), columns);
        line.putCharacter(round % columns, fresh.data(), static_cast<int>(fresh.size()), 1, pen);
        line.setStyle(round % columns, 1, linked);
    }
    EXPECT_EQ(line.heapUsage(), settled);
    EXPECT_EQ(line.characters(999 % columns), fresh);
}

// A program that keeps rewriting combined characters on one line (an animated emoji with its
// selector), with or without adding marks to ones written earlier, must neither grow the line's
// memory without bound nor lose or mix up the clusters its cells show while the table is tidied.
TEST(TerminalLine, RewrittenClustersKeepTheTableBounded)
{
    for (const bool marksEarlier : {true, false}) {
        const TerminalCell pen;
        TerminalLine line(1, columns);
        std::u32string expected[columns];
        std::size_t largest = 0;
        for (int round = 0; round < 20000; ++round) {
            const int column = round % columns;
            const std::u32string cluster = {static_cast<char32_t>(U'a' + round % 26), U'\u0301'};
            line.putCharacter(column, cluster.data(), static_cast<int>(cluster.size()), 1, pen);
            expected[column] = cluster;
            if (marksEarlier) {
                // A mark for a cluster written earlier, which is not the newest one in the table.
                const int earlier = (round + 4) % columns;
                const char32_t mark = round % 3 == 0 ? U'\u0323' : U'\u0308';
                EXPECT_EQ(line.appendToCell(earlier, mark), !expected[earlier].empty()) << round;
                if (!expected[earlier].empty() && expected[earlier].size() < TerminalLine::maximumCluster)
                    expected[earlier] += mark;
            }
            largest = std::max(largest, line.heapUsage());
            if (round % 997 == 0 || round == 19999) {
                for (int c = 0; c < columns; ++c)
                    ASSERT_EQ(line.characters(c), expected[c]) << "round " << round << ", column " << c << (marksEarlier ? ", with marks" : "");
            }
        }
        EXPECT_LT(largest, std::size_t(16) << 10) << (marksEarlier ? "with marks" : "without marks");
    }
}

// A line knows from which column on its cells are still blank, so that erasing and recycling it
// clear only what was written. Whatever mix of text and erasures (in the default colour or
// another) it went through, it must show exactly that, and be blank once recycled.
TEST(TerminalLine, ErasedAndRecycledLinesShowOnlyWhatIsLeft)
{
    std::mt19937 random(7);
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const TerminalColor colours[] = {TerminalColor(), TerminalColor::palette(4)};
    for (int round = 0; round < 500; ++round) {
        TerminalLine line(1, columns);
        TerminalCell model[columns];
        std::string steps;
        for (int step = 0; step < 6; ++step) {
            const int from = pick(columns);
            const int to = from + 1 + pick(columns - from);
            const TerminalColor colour = colours[pick(2)];
            if (pick(2) == 0) {
                TerminalCell pen;
                pen.background = colour;
                const std::string text(static_cast<std::size_t>(to - from), static_cast<char>('a' + step));
                line.putNarrowCharacters(from, text.data(), to - from, pen);
                for (int column = from; column < to; ++column) {
                    model[column] = pen;
                    model[column].setCharacter(static_cast<std::uint32_t>(text[0]));
                }
                steps += "write ";
            } else {
                line.erase(from, to, colour);
                for (int column = from; column < to; ++column)
                    model[column] = TerminalCell::blank(colour);
                steps += "erase ";
            }
            steps += std::to_string(from) + ".." + std::to_string(to) + (colour.isDefault() ? "; " : " coloured; ");
            std::string expected;
            for (const TerminalCell& cell : model)
                expected += cellOf(cell);
            ASSERT_EQ(cellsOf(line), expected) << steps;
        }
        line.reset(2, columns);
        ASSERT_EQ(cellsOf(line), cellsOf(TerminalLine(2, columns))) << steps << "then recycled";
    }
}
