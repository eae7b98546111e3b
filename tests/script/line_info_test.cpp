// Compact line entries: every entry reads back exactly after pushes, replacements of the last
// entry, truncation and the move to exact size, whatever the distance between neighbours.
#include "script/line_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace {

void ExpectSame(const LuaLineInfo& lines, const std::vector<uint32_t>& expected, const char* when) {
    ASSERT_EQ(lines.size(), expected.size()) << when;
    ASSERT_EQ(lines.empty(), expected.empty()) << when;
    for (size_t pc = 0; pc < expected.size(); ++pc)
        ASSERT_EQ(lines[pc], expected[pc]) << when << " at " << pc;
    if (!expected.empty()) {
        EXPECT_EQ(lines.back(), expected.back()) << when;
    }
}

// Entries whose neighbours differ by small steps, by the largest and smallest that fit a byte and
// just beyond them, by file changes and by the wrap of the 32-bit entry.
std::vector<uint32_t> Entries(uint32_t seed, size_t count) {
    std::mt19937 random(seed);
    const int64_t steps[] = {0, 1, -1, 3, 127, -127, 128, -128, -129, 1 << 24, -(1 << 24), 0x7fffffff};
    std::vector<uint32_t> entries;
    uint32_t entry = (random() % 4) << 24 | 1;
    for (size_t n = 0; n < count; ++n) {
        const int64_t step = random() % 4 != 0 ? static_cast<int64_t>(random() % 5) - 2
                                               : steps[random() % std::size(steps)];
        entry += static_cast<uint32_t>(step);
        entries.push_back(entry);
    }
    return entries;
}

TEST(LuaLineInfoTest, EntriesReadBackThroughEveryChange) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const size_t count = seed * 37 % 500;
        std::vector<uint32_t> expected = Entries(seed, count);
        LuaLineInfo lines;
        for (uint32_t entry : expected)
            lines.push_back(entry);
        ExpectSame(lines, expected, "pushed");

        if (!expected.empty()) {
            // The line of the last instruction fixed afterwards, within and beyond a byte's step.
            for (uint32_t entry : {expected.back() + 2, expected.back() - 300, 0xff000000u | 9}) {
                lines.SetBack(entry);
                expected.back() = entry;
                ExpectSame(lines, expected, "last replaced");
            }
        }
        // Code cut back (a dropped tail) and grown again from the cut.
        const size_t kept = count * (seed % 4) / 4;
        lines.Truncate(kept);
        expected.resize(kept);
        ExpectSame(lines, expected, "truncated");
        for (uint32_t entry : Entries(seed + 100, 150)) {
            lines.push_back(entry);
            expected.push_back(entry);
        }
        ExpectSame(lines, expected, "grown after the cut");

        LuaLineInfo spare;
        spare.push_back(5);
        lines.MoveToExactSize(spare);
        ExpectSame(lines, expected, "moved to exact size");
        EXPECT_TRUE(spare.empty());
        spare.push_back(expected.front() - 1000);
        EXPECT_EQ(spare[0], expected.front() - 1000);

        lines.clear();
        ExpectSame(lines, {}, "cleared");
        lines.push_back(200);
        ExpectSame(lines, {200}, "reused");
    }
}

} // namespace
