// The squares' chains: on seeded layouts of several world sizes and square sides, with entries linked,
// moved between squares and unlinked, every chain must hold exactly the linked entries of its square
// with sound back links, and a search must visit, once each, every linked entry whose disc its own disc
// can overlap, never an unlinked one, and stop at the first visit that answers true.
#include "map/g_square_chains.h"

#include "square_test_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Entry {
    float x = 0.0f, y = 0.0f, radius = 0.0f;
    int32_t square = -1, next = -1, prev = -1;
    uint32_t tag = 0;
};

// The tags of each square's chain, from its head, checking the back links and squares on the way.
std::vector<std::vector<uint32_t>> Chains(const GSquareChains<Entry>& squares) {
    std::vector<std::vector<uint32_t>> chains;
    for (int32_t square = 0; square < squares.Across() * squares.Down(); ++square) {
        chains.emplace_back();
        int32_t before = -1;
        for (int32_t k = squares.Head(square); k >= 0;) {
            const Entry& e = squares.Entries()[static_cast<size_t>(k)];
            EXPECT_EQ(e.prev, before);
            EXPECT_EQ(e.square, square);
            chains.back().push_back(e.tag);
            before = k;
            k = e.next;
        }
    }
    return chains;
}

std::vector<uint32_t> Visited(const GSquareChains<Entry>& squares, float x, float y, float radius) {
    std::vector<uint32_t> tags;
    squares.AnyInReach(x, y, radius, [&](const Entry& e) {
        tags.push_back(e.tag);
        return false;
    });
    return tags;
}

struct Layout {
    float width, height, side;
    uint32_t entries, moves, drops, widest, seed;
};

// Sets the squares up for the layout, links its entries at random places, moves some and unlinks some;
// answers the entries left linked.
std::vector<int32_t> Scatter(GSquareChains<Entry>& squares, const Layout& l, SquareTestRandom& random) {
    squares.SetUp(l.width, l.height, l.side);
    std::vector<int32_t> linked;
    for (uint32_t k = 0; k < l.entries; ++k) {
        const int32_t entry = static_cast<int32_t>(squares.Entries().size());
        squares.Entries().push_back({random.Coordinate(l.width), random.Coordinate(l.height),
                                     static_cast<float>(random.Next(l.widest + 1)), -1, -1, -1, k});
        const Entry& e = squares.At(entry);
        squares.Widen(e.radius);
        squares.Link(entry, squares.SquareOf(e.x, e.y));
        linked.push_back(entry);
    }
    for (uint32_t k = 0; k < l.moves; ++k) {
        const int32_t entry = linked[random.Next(static_cast<uint32_t>(linked.size()))];
        Entry& e = squares.At(entry);
        e.x = random.Coordinate(l.width);
        e.y = random.Coordinate(l.height);
        squares.Unlink(entry);
        squares.Link(entry, squares.SquareOf(e.x, e.y));
    }
    for (uint32_t k = 0; k < l.drops && !linked.empty(); ++k) {
        const size_t at = random.Next(static_cast<uint32_t>(linked.size()));
        squares.Unlink(linked[at]);
        linked.erase(linked.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return linked;
}

TEST(SquareChainsTest, ChainsHoldTheLinkedAndSearchesVisitEveryEntryTheirDiscCanOverlap) {
    const Layout layouts[] = {
        {512, 512, 16, 600, 900, 200, 3, 1},    // the benchmark's map, crowded, small discs
        {512, 512, 32, 40, 30, 35, 0, 2},       // few entries, most dropped, points only
        {100, 700, 16, 300, 300, 0, 40, 3},     // a narrow map, wide discs
        {3000, 2000, 8, 1500, 2000, 700, 9, 4}, // many squares
        {20, 20, 32, 10, 10, 10, 5, 5},         // one square, everything dropped
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.seed);
        SquareTestRandom random(l.seed);
        GSquareChains<Entry> squares;
        const std::vector<int32_t> linked = Scatter(squares, l, random);
        std::vector<uint32_t> linkedTags;
        for (const int32_t entry : linked)
            linkedTags.push_back(squares.At(entry).tag);
        std::sort(linkedTags.begin(), linkedTags.end());
        // Tags are entry numbers: no entry is renumbered.
        std::vector<uint32_t> chained;
        const auto chains = Chains(squares);
        for (size_t square = 0; square < chains.size(); ++square)
            for (const uint32_t tag : chains[square]) {
                chained.push_back(tag);
                const Entry& e = squares.Entries()[tag];
                EXPECT_EQ(squares.SquareOf(e.x, e.y), static_cast<int32_t>(square));
            }
        std::sort(chained.begin(), chained.end());
        EXPECT_EQ(chained, linkedTags);

        const float radii[] = {0.0f, 7.0f, 30.0f, 200.0f, 5000.0f};
        for (int k = 0; k < 50; ++k) {
            const float x = random.Coordinate(l.width), y = random.Coordinate(l.height);
            const float radius = radii[random.Next(5)];
            std::vector<uint32_t> visited = Visited(squares, x, y, radius);
            std::sort(visited.begin(), visited.end());
            EXPECT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end());
            EXPECT_TRUE(std::includes(linkedTags.begin(), linkedTags.end(), visited.begin(), visited.end()));
            for (const uint32_t tag : linkedTags) {
                const Entry& e = squares.Entries()[tag];
                if (std::hypot(e.x - x, e.y - y) < radius + e.radius) {
                    EXPECT_TRUE(std::binary_search(visited.begin(), visited.end(), tag)) << tag;
                }
            }
            // The first visit that answers true ends the search.
            int calls = 0;
            EXPECT_EQ(squares.AnyInReach(x, y, radius, [&](const Entry&) { return ++calls == 2; }),
                      visited.size() >= 2);
            EXPECT_EQ(calls, std::min<int>(2, static_cast<int>(visited.size())));
        }
    }
}

} // namespace
