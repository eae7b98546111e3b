// The squares' runs kept in step while entries come, move between squares and groups and go, with the
// runs laid out again now and then: on seeded layouts of several world sizes and square sides, every
// square's run must hold exactly the records filed in it (each naming its own entry), group after
// group, the records must keep what was filed, and a sift must hand over, batch by batch and square by
// square in the order of the squares, exactly the records of the squares in reach and of the groups
// asked for that its test keeps.
#include "map/g_square_runs.h"

#include "square_test_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

struct Slot {
    float x = 0.0f, y = 0.0f;
    int32_t entry = -1;
    uint32_t tag = 0;
};

// What the runs should hold: each filed entry's square, group and record.
struct Filed {
    int32_t square;
    size_t group;
    Slot slot;
};
using Model = std::map<int32_t, Filed>;

// Checks every run against the model: each record once, in its own square and group, as filed, the
// groups in turn.
template <size_t Groups> void ExpectRunsHold(const GSquareRuns<Slot, Groups>& squares, const Model& model) {
    size_t found = 0;
    for (int32_t square = 0; square < static_cast<int32_t>(squares.SquareCount()); ++square) {
        const Slot* run = squares.RunBegin(square);
        size_t lastGroup = 0;
        for (int32_t k = 0; k < squares.RunLength(square); ++k) {
            const Slot& slot = run[k];
            const auto filed = model.find(slot.entry);
            ASSERT_NE(filed, model.end()) << "entry " << slot.entry << " is not filed";
            EXPECT_EQ(filed->second.square, square);
            EXPECT_EQ(squares.GroupOfEntry(slot.entry), filed->second.group);
            EXPECT_GE(filed->second.group, lastGroup) << "groups out of turn";
            lastGroup = filed->second.group;
            EXPECT_EQ(slot.tag, filed->second.slot.tag);
            EXPECT_EQ(slot.x, filed->second.slot.x);
            EXPECT_EQ(&squares.At(slot.entry), &slot);
            ++found;
        }
    }
    EXPECT_EQ(found, model.size());
    for (const auto& [entry, filed] : model) {
        EXPECT_TRUE(squares.IsFiled(entry));
        EXPECT_EQ(squares.SquareOfEntry(entry), filed.square);
    }
}

// The tags a sift of the groups keeps, each square's in ascending order, squares in the order handed over.
template <size_t Batch, size_t Groups>
std::vector<std::vector<uint32_t>> Sifted(const GSquareRuns<Slot, Groups>& squares, float x, float y,
                                          float radius, uint32_t keepEvery,
                                          typename GSquareRuns<Slot, Groups>::GroupRange groups) {
    std::vector<std::vector<uint32_t>> bySquare;
    int32_t lastSquare = -1;
    squares.template SiftInReach<Batch>(
        x, y, radius, [&](const Slot& s) { return s.tag % keepEvery == 0; },
        [&](const Slot* const* kept, size_t count) {
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, Batch);
            for (size_t i = 0; i < count; ++i) {
                const int32_t square = squares.SquareOfEntry(kept[i]->entry);
                EXPECT_GE(square, lastSquare) << "squares out of order";
                if (square != lastSquare) bySquare.emplace_back();
                lastSquare = square;
                bySquare.back().push_back(kept[i]->tag);
            }
        },
        groups);
    for (auto& tags : bySquare)
        std::sort(tags.begin(), tags.end());
    return bySquare;
}

// The same from the model: the squares InReach names, in the order of the squares.
template <size_t Groups>
std::vector<std::vector<uint32_t>> Expected(const GSquareRuns<Slot, Groups>& squares, const Model& model,
                                            float x, float y, float radius, uint32_t keepEvery,
                                            typename GSquareRuns<Slot, Groups>::GroupRange groups) {
    const GSquareGrid::Range r = squares.InReach(x, y, radius);
    std::map<int32_t, std::vector<uint32_t>> inReach;
    for (const auto& [entry, filed] : model) {
        const int32_t sx = filed.square % squares.Across(), sy = filed.square / squares.Across();
        if (sx >= r.x0 && sx <= r.x1 && sy >= r.y0 && sy <= r.y1 && filed.slot.tag % keepEvery == 0 &&
            filed.group >= groups.first && filed.group < groups.last)
            inReach[filed.square].push_back(filed.slot.tag);
    }
    std::vector<std::vector<uint32_t>> bySquare;
    for (auto& [square, tags] : inReach) {
        std::sort(tags.begin(), tags.end());
        bySquare.push_back(tags);
    }
    return bySquare;
}

struct Layout {
    float width, height, side;
    uint32_t entries, rounds, seed;
};

template <size_t Groups> void RunLayouts() {
    using Runs = GSquareRuns<Slot, Groups>;
    const Layout layouts[] = {
        {512, 512, 16, 600, 30, 1},   // the benchmark's map, crowded
        {512, 512, 32, 40, 20, 2},    // few entries, squares emptied and filled again
        {100, 700, 16, 300, 20, 3},   // a narrow map
        {3000, 2000, 8, 1500, 10, 4}, // many squares
        {20, 20, 32, 200, 20, 5},     // one square holding everything, its run growing many times
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.seed);
        SquareTestRandom random(l.seed);
        Runs squares;
        squares.SetUp(l.width, l.height, l.side);
        Model model;
        std::vector<int32_t> free;
        uint32_t tag = 0;
        const auto add = [&](int32_t entry) {
            const Slot slot{random.Coordinate(l.width), random.Coordinate(l.height), entry, tag++};
            const int32_t square = squares.SquareOf(slot.x, slot.y);
            const size_t group = random.Next(static_cast<uint32_t>(Groups));
            squares.Add(square, slot, group);
            model[entry] = {square, group, slot};
        };
        for (uint32_t k = 0; k < l.entries; ++k)
            add(static_cast<int32_t>(k));
        ExpectRunsHold(squares, model);
        for (uint32_t round = 0; round < l.rounds; ++round) {
            // Entries go (their numbers given again), come, and move to another square.
            for (uint32_t k = 0; k < l.entries / 8 + 1 && !model.empty(); ++k) {
                auto gone = model.begin();
                std::advance(gone, random.Next(static_cast<uint32_t>(model.size())));
                squares.Remove(gone->first);
                EXPECT_FALSE(squares.IsFiled(gone->first));
                free.push_back(gone->first);
                model.erase(gone);
            }
            for (uint32_t k = 0; k < l.entries / 10 + 1 && !free.empty(); ++k) {
                add(free.back());
                free.pop_back();
            }
            for (uint32_t k = 0; k < l.entries / 4 + 1 && !model.empty(); ++k) {
                auto moving = model.begin();
                std::advance(moving, random.Next(static_cast<uint32_t>(model.size())));
                Slot& slot = squares.At(moving->first);
                slot.x = random.Coordinate(l.width);
                slot.y = random.Coordinate(l.height);
                const int32_t square = squares.SquareOf(slot.x, slot.y);
                moving->second.slot = slot;
                moving->second.square = square;
                if (square != squares.SquareOfEntry(moving->first)) squares.Move(moving->first, square);
            }
            for (uint32_t k = 0; k < (Groups > 1 ? l.entries / 4 + 1 : 0) && !model.empty(); ++k) {
                auto regrouped = model.begin();
                std::advance(regrouped, random.Next(static_cast<uint32_t>(model.size())));
                regrouped->second.group = random.Next(static_cast<uint32_t>(Groups));
                squares.Regroup(regrouped->first, regrouped->second.group);
            }
            ExpectRunsHold(squares, model);
            if (round % 3 == 2) {
                squares.LayOut();
                ExpectRunsHold(squares, model);
            }
            const float radii[] = {0.0f, 7.0f, 30.0f, 200.0f, 5000.0f};
            for (int k = 0; k < 4; ++k) {
                const float x = random.Coordinate(l.width);
                const float y = random.Coordinate(l.height);
                const float radius = radii[random.Next(5)];
                const size_t first = random.Next(static_cast<uint32_t>(Groups));
                const typename Runs::GroupRange groups{
                    first, first + 1 + random.Next(static_cast<uint32_t>(Groups - first))};
                for (const uint32_t keepEvery : {1u, 2u, 7u}) {
                    const auto expected = Expected(squares, model, x, y, radius, keepEvery, groups);
                    EXPECT_EQ((Sifted<1>(squares, x, y, radius, keepEvery, groups)), expected);
                    EXPECT_EQ((Sifted<5>(squares, x, y, radius, keepEvery, groups)), expected);
                    EXPECT_EQ((Sifted<64>(squares, x, y, radius, keepEvery, groups)), expected);
                }
            }
        }
    }
}

TEST(SquareRunsTest, RunsHoldWhatIsFiledAndSiftsHandOverTheSquaresInReach) {
    RunLayouts<1>();
}

TEST(SquareRunsTest, GroupedRunsHoldWhatIsFiledAndSiftsHandOverTheGroupsAsked) {
    RunLayouts<4>();
}

} // namespace
