// The squares' chains laid out again square by square: on seeded layouts of several world sizes and
// square sides, with entries linked, moved between squares and unlinked, every chain must keep its
// members in their order, each old entry must be told its new number (or that it was dropped), the
// records must come square by square, and the searches must visit the same entries in the same order
// before and after, and go on working as entries move afterwards. Sifting a search hands over, batch by
// batch, exactly the entries the search visits that the test keeps, in the order it visits them.
#include "map/g_square_chains.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Entry {
    float x = 0.0f, y = 0.0f;
    int32_t square = -1, next = -1, prev = -1;
    uint32_t tag = 0;
};

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next(uint32_t range) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % range;
    }
    float Coordinate(float span) {
        return static_cast<float>(Next(static_cast<uint32_t>(span) * 16)) / 16.0f;
    }

private:
    uint32_t state_;
};

// The tags of each square's chain, from its head, checking the back links on the way.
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

// The tags of the entries a sift keeps, batch by batch, checking that no batch is empty or too long.
template <size_t Batch>
std::vector<uint32_t> Sifted(const GSquareChains<Entry>& squares, float x, float y, float radius,
                             uint32_t keepEvery) {
    std::vector<uint32_t> tags;
    squares.SiftInReach<Batch>(
        x, y, radius, [&](const Entry& e) { return e.tag % keepEvery == 0; },
        [&](const int32_t* kept, size_t count) {
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, Batch);
            for (size_t i = 0; i < count; ++i)
                tags.push_back(squares.Entries()[static_cast<size_t>(kept[i])].tag);
        });
    return tags;
}

struct Layout {
    float width, height, side;
    uint32_t entries, moves, drops, seed;
};

// Sets the squares up for the layout, links its entries at random places, moves some and unlinks some;
// answers the entries left linked.
std::vector<int32_t> Scatter(GSquareChains<Entry>& squares, const Layout& l, Random& random) {
    squares.SetUp(l.width, l.height, l.side);
    std::vector<int32_t> linked;
    for (uint32_t k = 0; k < l.entries; ++k) {
        const int32_t entry = static_cast<int32_t>(squares.Entries().size());
        squares.Entries().push_back({random.Coordinate(l.width), random.Coordinate(l.height), -1, -1, -1, k});
        const Entry& e = squares.At(entry);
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

TEST(SquareChainsTest, LayingOutAgainKeepsEveryChainAndEverySearch) {
    const Layout layouts[] = {
        {512, 512, 16, 600, 900, 200, 1},    // the benchmark's map, crowded
        {512, 512, 32, 40, 30, 35, 2},       // few entries, most dropped
        {100, 700, 16, 300, 300, 0, 3},      // a narrow map, nothing dropped
        {3000, 2000, 8, 1500, 2000, 700, 4}, // many squares
        {20, 20, 32, 10, 10, 10, 5},         // one square, everything dropped
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.seed);
        Random random(l.seed);
        GSquareChains<Entry> squares;
        const std::vector<int32_t> linked = Scatter(squares, l, random);
        const auto before = Chains(squares);
        struct Search {
            float x, y, radius;
            std::vector<uint32_t> tags;
        };
        std::vector<Search> searches;
        for (int k = 0; k < 50; ++k) {
            Search& search = searches.emplace_back();
            search.x = random.Coordinate(l.width);
            search.y = random.Coordinate(l.height);
            search.radius = static_cast<float>(random.Next(60));
            search.tags = Visited(squares, search.x, search.y, search.radius);
        }
        std::vector<uint32_t> tagOf;
        for (const Entry& e : squares.Entries())
            tagOf.push_back(e.tag);
        const size_t total = squares.Entries().size();

        std::vector<int32_t> moved;
        squares.Compact(moved);

        ASSERT_EQ(moved.size(), total);
        ASSERT_EQ(squares.Entries().size(), linked.size());
        std::vector<bool> isLinked(total, false);
        for (const int32_t entry : linked)
            isLinked[static_cast<size_t>(entry)] = true;
        for (size_t k = 0; k < total; ++k) {
            if (!isLinked[k]) {
                EXPECT_EQ(moved[k], -1);
                continue;
            }
            ASSERT_GE(moved[k], 0);
            EXPECT_EQ(squares.At(moved[k]).tag, tagOf[k]);
        }
        for (size_t k = 1; k < squares.Entries().size(); ++k)
            EXPECT_LE(squares.Entries()[k - 1].square, squares.Entries()[k].square);
        EXPECT_EQ(Chains(squares), before);
        for (const Search& search : searches)
            EXPECT_EQ(Visited(squares, search.x, search.y, search.radius), search.tags);
        // Entries move after the layout, as creatures go on walking.
        for (uint32_t k = 0; k < 100 && !linked.empty(); ++k) {
            const int32_t entry =
                moved[static_cast<size_t>(linked[random.Next(static_cast<uint32_t>(linked.size()))])];
            Entry& e = squares.At(entry);
            e.x = random.Coordinate(l.width);
            e.y = random.Coordinate(l.height);
            squares.Unlink(entry);
            squares.Link(entry, squares.SquareOf(e.x, e.y));
        }
        size_t found = 0;
        for (const auto& chain : Chains(squares))
            found += chain.size();
        EXPECT_EQ(found, linked.size());
    }
}

TEST(SquareChainsTest, SiftingKeepsWhatTheSearchVisitsAndTheTestTakesInItsOrder) {
    const Layout layouts[] = {
        {512, 512, 16, 600, 300, 100, 6}, // crowded: a wide search fills many batches
        {100, 700, 32, 30, 10, 29, 7},    // almost nothing left
        {20, 20, 32, 200, 0, 0, 8},       // one square holding everything
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.seed);
        Random random(l.seed);
        GSquareChains<Entry> squares;
        Scatter(squares, l, random);
        const float radii[] = {0.0f, 7.0f, 30.0f, 200.0f, 5000.0f};
        for (int k = 0; k < 40; ++k) {
            const float x = random.Coordinate(l.width);
            const float y = random.Coordinate(l.height);
            const float radius = radii[random.Next(5)];
            const std::vector<uint32_t> visited = Visited(squares, x, y, radius);
            for (const uint32_t keepEvery : {1u, 2u, 7u}) {
                std::vector<uint32_t> expected;
                for (const uint32_t tag : visited)
                    if (tag % keepEvery == 0) expected.push_back(tag);
                EXPECT_EQ((Sifted<1>(squares, x, y, radius, keepEvery)), expected);
                EXPECT_EQ((Sifted<5>(squares, x, y, radius, keepEvery)), expected);
                EXPECT_EQ((Sifted<64>(squares, x, y, radius, keepEvery)), expected);
            }
        }
    }
}

} // namespace
