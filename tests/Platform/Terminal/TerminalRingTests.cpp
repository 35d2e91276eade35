#include "Platform/Terminal/TerminalRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

std::vector<int> contents(const TerminalRing<int>& ring)
{
    std::vector<int> values;
    for (std::size_t i = 0; i < ring.size(); ++i)
        values.push_back(ring[i]);
    return values;
}

// A full ring of `size` values 0..size-1 whose storage starts `shift` slots in, so the
// operations are checked across the wrap-around of the storage.
TerminalRing<int> shiftedRing(int size, int shift)
{
    TerminalRing<int> ring(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        ring.pushBack(i - shift);
    for (int i = 0; i < shift; ++i)
        ring.recycleOldest() = size - shift + i;
    return ring;
}

} // namespace

TEST(TerminalRing, GrowsToItsCapacityThenRecyclesTheOldest)
{
    TerminalRing<int> ring(3);
    ring.pushBack(1);
    ring.pushBack(2);
    EXPECT_FALSE(ring.isFull());
    ring.pushBack(3);
    EXPECT_TRUE(ring.isFull());

    int& recycled = ring.recycleOldest();
    EXPECT_EQ(recycled, 1) << "the oldest element is handed back unchanged for reuse";
    recycled = 4;
    EXPECT_EQ(contents(ring), (std::vector<int>{2, 3, 4}));
    ring.recycleOldest() = 5;
    ring.recycleOldest() = 6;
    ring.recycleOldest() = 7;
    EXPECT_EQ(contents(ring), (std::vector<int>{5, 6, 7}));
}

TEST(TerminalRing, RotateRangeMatchesStdRotateAcrossTheWrapAround)
{
    struct Case {
        int first, middle, last;
    };
    const Case cases[] = {{0, 1, 7}, {0, 6, 7}, {2, 3, 5}, {1, 5, 7}, {3, 3, 6}, {0, 0, 0}, {4, 6, 6}};
    for (int shift = 0; shift < 7; ++shift) {
        for (const Case& c : cases) {
            TerminalRing<int> ring = shiftedRing(7, shift);
            std::vector<int> expected = contents(ring);
            std::rotate(expected.begin() + c.first, expected.begin() + c.middle, expected.begin() + c.last);
            ring.rotateRange(static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.middle), static_cast<std::size_t>(c.last));
            EXPECT_EQ(contents(ring), expected) << "shift " << shift << " range " << c.first << "," << c.middle << "," << c.last;
        }
    }
}

TEST(TerminalRing, ResizingKeepsTheNewestElementsInOrder)
{
    TerminalRing<int> ring = shiftedRing(6, 4);
    const std::vector<int> before = contents(ring);

    ring.setCapacity(4);
    EXPECT_EQ(contents(ring), std::vector<int>(before.begin() + 2, before.end()));

    ring.setCapacity(6);
    ring.pushBack(100);
    ring.popBack();
    ring.popBack();
    EXPECT_EQ(contents(ring), std::vector<int>(before.begin() + 2, before.end() - 1));

    ring.dropOldest(2);
    EXPECT_EQ(contents(ring), std::vector<int>(before.begin() + 4, before.end() - 1));
    ring.dropOldest(10);
    EXPECT_TRUE(ring.isEmpty());
}
