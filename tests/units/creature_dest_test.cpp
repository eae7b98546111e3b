// Creature destinations: filing, moving between cells and levels, removal and the buckets' boxes.
#include "unit_test_support.h"

#include "map/g_map_cell.h"

#include <memory>
#include <random>

namespace unit_test {
namespace {

using CreatureDestTest = UnitTest;

std::vector<const GCreatureDest*> Chain(const GCreatureDestBucket& bucket) {
    std::vector<const GCreatureDest*> out;
    for (const GCreatureDest* d = bucket.head; d; d = d->Next())
        out.push_back(d);
    return out;
}

TEST_F(CreatureDestTest, BucketsLinkAtTheTailAndKeepTheirBoxUntilRecalculated) {
    GCreatureDestBucket bucket;
    GCreatureDest a(100, 100, 0, 10), b(300, 200, 0, 5);
    bucket.Link(a);
    bucket.Link(b);
    EXPECT_EQ(Chain(bucket), (std::vector<const GCreatureDest*>{&a, &b}));
    EXPECT_EQ(bucket.bounds, (GBounds2{90, 90, 305, 205}));
    bucket.Unlink(b);
    bucket.Unlink(a);
    EXPECT_TRUE(bucket.Empty());
    EXPECT_EQ(bucket.tail, nullptr);
    // The box still holds the old discs until it is rebuilt.
    EXPECT_EQ(bucket.bounds, (GBounds2{90, 90, 305, 205}));
    bucket.RecalcBounds();
    EXPECT_EQ(bucket.bounds, EmptyBounds2);
}

TEST_F(CreatureDestTest, MovesStayFiledAcrossCellsAndLevels) {
    TestCreature& creature = MakeCreature(100, 100);
    GCreatureDest& dest = creature.destination;
    GMapCell& home = map->CellAt(100, 100);
    ASSERT_EQ(dest.cell, &home);
    GCreatureDest other(110, 110, 0, 1);
    other.FileInCell(*map);

    // Same cell and level: no relink, the box grows.
    dest.SetLocation(*map, {200, 150, 0}, creature);
    EXPECT_EQ(Chain(home.destinations[0]), (std::vector<const GCreatureDest*>{&dest, &other}));
    EXPECT_EQ(home.destinations[0].bounds[2], 210.0f);
    // Same cell, other level: the other bucket.
    dest.SetLocation(*map, {200, 150, 1}, creature);
    EXPECT_EQ(Chain(home.destinations[1]), (std::vector<const GCreatureDest*>{&dest}));
    EXPECT_EQ(Chain(home.destinations[0]), (std::vector<const GCreatureDest*>{&other}));
    // Another cell.
    dest.SetLocation(*map, {1000, 150, 0}, creature);
    EXPECT_EQ(dest.cell, &map->CellAt(1000, 150));
    EXPECT_TRUE(home.destinations[1].Empty());
    // Off the grid (NaN included): nothing moves.
    for (const GMapLocation off :
         {GMapLocation{-600, 10, 0}, GMapLocation{99999, 10, 0}, GMapLocation{std::nanf(""), 10, 0}}) {
        dest.SetLocation(*map, off, creature);
        EXPECT_EQ(dest.x, 1000.0f);
        EXPECT_EQ(dest.cell, &map->CellAt(1000, 150));
    }
    // A place just left of the grid still falls in column 0 (division toward zero).
    dest.SetLocation(*map, {-100, 150, 0}, creature);
    EXPECT_EQ(dest.cell, &map->CellByIndex(0));
    other.Remove(*map, creature);
    // Filing twice changes nothing.
    dest.FileInCell(*map);
    EXPECT_EQ(Chain(map->CellByIndex(0).destinations[0]).size(), 1u);
}

TEST_F(CreatureDestTest, UnfiledDestinationsAreRemovedSafelyAndRefiledUnlessGarrisoned) {
    TestCreature& creature = MakeCreature(100, 100);
    GUnitBI& hall = MakeBI(tower, 3000, 3000);
    GCreatureDest& dest = creature.destination;
    hall.GarrisonCalledSlots[creature.ID] = 2;
    dest.calledTo = hall.ID;
    dest.Remove(*map, creature);
    EXPECT_EQ(dest.cell, nullptr);
    EXPECT_TRUE(hall.GarrisonCalledSlots.empty());
    EXPECT_EQ(dest.calledTo, 0u);
    // Removing again only releases the (now empty) target.
    dest.calledTo = 12345;
    dest.Remove(*map, creature);
    EXPECT_EQ(dest.calledTo, 0u);

    creature.Flags |= GMapObjectFlags::Garrisoned;
    dest.SetLocation(*map, {600, 700, 0}, creature);
    EXPECT_EQ(dest.cell, nullptr);
    EXPECT_EQ(dest.x, 600.0f);
    creature.Flags &= ~GMapObjectFlags::Garrisoned;
    dest.SetLocation(*map, {620, 700, 0}, creature);
    EXPECT_EQ(dest.cell, &map->CellAt(620, 700));
    // Walk levels outside 0 and 1 take the nearer bucket.
    dest.SetLocation(*map, {620, 700, 7}, creature);
    EXPECT_EQ(dest.walkLevel, 1);
}

TEST_F(CreatureDestTest, TheClearAreaTestNeverCountsTheCreaturesOwnDestination) {
    TestCreature& creature = MakeCreature(1000, 1000);
    TestCreature& neighbour = MakeCreature(1040, 1000);
    map->Update();
    EXPECT_TRUE(map->Searches().IsAreaClear(creature, 1000, 1000, 0, 5));
    EXPECT_FALSE(map->Searches().IsAreaClear(creature, 1020, 1000, 0, 15));
    EXPECT_TRUE(map->Searches().IsAreaClear(neighbour, 1045, 1000, 0, 5));
    EXPECT_FALSE(map->Searches().IsAreaClear(neighbour, 1010, 1000, 0, 5));
    EXPECT_TRUE(map->Searches().IsAreaClear(creature, 1020, 1000, 1, 15));
}

// The box RecalcBounds makes of a bucket: its discs grown in from head to tail.
GBounds2 BoxOfChain(const GCreatureDestBucket& bucket) {
    GBounds2 box = EmptyBounds2;
    for (const GCreatureDest* d : Chain(bucket))
        GrowBounds(box, {d->x - d->radius, d->y - d->radius, d->x + d->radius, d->y + d->radius});
    return box;
}

TEST_F(CreatureDestTest, TheStepRemakesEveryChangedBucketsBoxFromItsDestinationsAlone) {
    TestCreature& creature = MakeCreature(50, 50);
    std::mt19937 random(69);
    const float width = map->WorldWidth(), height = map->WorldHeight();
    // Places crowd the corners of four cells, so moves cross cells and shrink boxes both ways.
    std::uniform_real_distribution<float> nearX(0.0f, width), nearY(0.0f, height), jitter(-40.0f, 40.0f);
    std::uniform_int_distribution<int> radius(0, 12), action(0, 9), level(0, 1);
    std::vector<std::unique_ptr<GCreatureDest>> destinations;
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 40; ++k) {
            const int what = action(random);
            if (destinations.empty() || what == 0) {
                // Whole and half radii, a zero among them.
                destinations.push_back(std::make_unique<GCreatureDest>(
                    std::min(width - 1.0f, 512.0f + jitter(random)), 512.0f + jitter(random), level(random),
                    static_cast<float>(radius(random)) * 0.5f));
                destinations.back()->FileInCell(*map);
                continue;
            }
            GCreatureDest& d = *destinations[random() % destinations.size()];
            if (what == 1) {
                d.Remove(*map, creature);
            } else if (what == 2) {
                d.SetLocation(*map, {nearX(random), nearY(random), level(random)}, creature);
            } else {
                // Small steps mostly stay in the cell and on the level.
                d.SetLocation(*map, {d.x + jitter(random) * 0.1f, d.y + jitter(random) * 0.1f,
                                     what == 3 ? level(random) : d.walkLevel},
                              creature);
            }
        }
        map->Update();
        for (uint32_t cell = 0; cell < map->Cells().size(); ++cell)
            for (int32_t walkLevel : {0, 1}) {
                const GCreatureDestBucket& bucket = map->Cells()[cell].destinations[static_cast<size_t>(walkLevel)];
                SCOPED_TRACE(testing::Message() << "round " << round << " cell " << cell << " level " << walkLevel);
                EXPECT_EQ(bucket.dirty, 0);
                EXPECT_EQ(bucket.bounds, BoxOfChain(bucket));
            }
    }
    for (auto& d : destinations)
        d->Remove(*map, creature);
}

} // namespace
} // namespace unit_test
