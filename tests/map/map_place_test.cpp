// Place finding: the candidate orders of rings, circles and unit rectangles, and the map's
// operations over the path map and other creatures' destinations, with bad inputs.
#include "base/engine_settings.h"
#include "map/g_place_candidates.h"
#include "map/g_place_ring.h"
#include "map/g_ring_cover.h"
#include "path/gpathmap.h"
#include "search_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace map_test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

std::vector<GPlacePoint> RingPoints(float tx, float ty, GPlacePoint d, float r, float spacing) {
    std::vector<GPlacePoint> points;
    ForEachRingCandidate(tx, ty, d, r, spacing, [&](float x, float y) {
        points.push_back({x, y});
        return false;
    });
    return points;
}

// Whether a point lies strictly inside one of the discs whose bit is set, by `margin` at least.
bool InsideOne(const std::vector<GCoverDisc>& discs, uint32_t bits, double px, double py, double margin) {
    for (size_t i = 0; i < discs.size(); ++i)
        if ((bits >> i & 1u) && std::hypot(px - discs[i].x, py - discs[i].y) < discs[i].radius - margin)
            return true;
    return false;
}

TEST(RingCover, DiscsCoverACircleOnlyWhenNoPointOfItIsLeftOut) {
    struct Case {
        const char* name;
        double r;
        std::vector<GCoverDisc> discs;
        bool covered;
    };
    // Three discs on a circle of radius 10, 120 degrees apart: each covers 2 asin(q / 20) either side
    // of its own direction, q its radius, so 9.9 falls short and 10.1 is enough.
    const auto three = [](double radius) {
        std::vector<GCoverDisc> discs;
        for (int k = 0; k < 3; ++k)
            discs.push_back({10 * std::cos(k * 2.0943951), 10 * std::sin(k * 2.0943951), radius});
        return discs;
    };
    const std::vector<Case> cases{
        {"none", 10, {}, false},
        {"one holding the circle", 10, {{1, 1, 12}}, true},
        {"one inside the circle", 10, {{0, 0, 9}}, false},
        {"one far away", 10, {{30, 0, 5}}, false},
        {"three too small", 10, three(9.9), false},
        {"three large enough", 10, three(10.1), true},
        {"two face to face, gaps between", 10, {{10, 0, 12}, {-10, 0, 12}}, false},
        {"two face to face, wide enough", 10, {{10, 0, 15}, {-10, 0, 15}}, true},
        {"two touching ends leave points out", 10, {{0, 10, 14.142135623730951}, {0, -10, 14.1}}, false},
        {"no circle", 0, {{0, 0, 5}}, false},
    };
    for (const Case& c : cases) {
        uint32_t used = 0;
        EXPECT_EQ(DiscsCoverCircle(c.r, c.discs.data(), c.discs.size(), &used), c.covered) << c.name;
    }
    // Seeded crowds of discs near a circle: a cover claimed holds at every sampled point with the
    // discs it names alone, and a sampled point outside every disc denies it.
    std::mt19937 random(67);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int covered = 0, open = 0;
    for (int layout = 0; layout < 400; ++layout) {
        const double r = 5 + 20 * unit(random);
        std::vector<GCoverDisc> discs(2 + layout % 9);
        for (GCoverDisc& disc : discs) {
            const double a = 6.283185307179586 * unit(random), d = r * (0.6 + 0.8 * unit(random));
            disc = {d * std::cos(a), d * std::sin(a), r * (0.3 + 0.9 * unit(random))};
        }
        uint32_t used = 0;
        const bool answer = DiscsCoverCircle(r, discs.data(), discs.size(), &used);
        bool allInside = true;
        for (int k = 0; k < 3600; ++k) {
            const double a = 6.283185307179586 * k / 3600;
            const double px = r * std::cos(a), py = r * std::sin(a);
            if (answer) {
                ASSERT_TRUE(InsideOne(discs, used, px, py, 0.0)) << layout << " at " << k;
            }
            allInside = allInside && InsideOne(discs, ~0u, px, py, -1e-9);
        }
        if (!allInside) {
            EXPECT_FALSE(answer) << layout;
        }
        (answer ? covered : open) += 1;
    }
    EXPECT_GT(covered, 20);
    EXPECT_GT(open, 40);
}

TEST(PlaceCandidates, ARingStartsTowardTheSourceTurnsAlternatelyAndEndsOpposite) {
    // cr = 10: spacing 20.1 and the first ring at 20.1, the source due east.
    const std::vector<GPlacePoint> points = RingPoints(1000, 1000, {1, 0}, 20.1f, 20.1f);
    ASSERT_GE(points.size(), 4u);
    EXPECT_FLOAT_EQ(points.front()[0], 1020.1f);
    EXPECT_FLOAT_EQ(points.front()[1], 1000.0f);
    EXPECT_FLOAT_EQ(points.back()[0], 979.9f);
    EXPECT_FLOAT_EQ(points.back()[1], 1000.0f);
    EXPECT_EQ(points.size() % 2, 0u);
    float lastAngle = 0.0f;
    for (size_t i = 1; i + 1 < points.size(); i += 2) {
        const GPlacePoint& ccw = points[i];
        const GPlacePoint& cw = points[i + 1];
        EXPECT_GT(ccw[1], 1000.0f) << i << ": counter-clockwise first";
        EXPECT_FLOAT_EQ(cw[0], ccw[0]) << i;
        EXPECT_NEAR(cw[1] - 1000.0f, 1000.0f - ccw[1], 1e-3f) << i;
        const float angle = std::atan2(ccw[1] - 1000.0f, ccw[0] - 1000.0f);
        EXPECT_GT(angle, lastAngle) << i;
        lastAngle = angle;
        EXPECT_NEAR(std::hypot(ccw[0] - 1000.0f, ccw[1] - 1000.0f), 20.1f, 1e-3f);
    }
    // Neighbours of radius 10.05 fit: consecutive angles are at least 2 asin(1/2) apart.
    EXPECT_NEAR(std::atan2(points[1][1] - 1000.0f, points[1][0] - 1000.0f), 2 * std::asin(0.5f), 0.3f);
}

TEST(PlaceCandidates, RingOrientationFollowsTheDirectionAndTightRingsTryOnlyBothEnds) {
    // Source due north: the counter-clockwise turn goes west.
    const std::vector<GPlacePoint> north = RingPoints(0, 0, {0, 1}, 100, 20);
    ASSERT_GE(north.size(), 3u);
    EXPECT_NEAR(north[0][1], 100.0f, 1e-3f);
    EXPECT_LT(north[1][0], 0.0f);
    EXPECT_GT(north[2][0], 0.0f);
    // spacing / (2 r) above 1: no angular step.
    const std::vector<GPlacePoint> tight = RingPoints(0, 0, {1, 0}, 5, 20.1f);
    ASSERT_EQ(tight.size(), 2u);
    EXPECT_FLOAT_EQ(tight[0][0], 5.0f);
    EXPECT_FLOAT_EQ(tight[1][0], -5.0f);
}

TEST(PlaceCandidates, ARingGivesTheSamePlacesWhetherItsTurnsAreKeptOrComputedAfresh) {
    // More radii than the kept turns have room for, so that some push others out, walked twice; the
    // same rings walked from inside a walk compute their turns afresh.
    std::vector<float> radii;
    for (int k = 0; k < 600; ++k)
        radii.push_back(10.1f + static_cast<float>(k) * 0.37f);
    std::vector<std::vector<GPlacePoint>> first, again, nested;
    for (const float r : radii)
        first.push_back(RingPoints(500, 700, {0.6f, 0.8f}, r, 10.1f));
    for (const float r : radii)
        again.push_back(RingPoints(500, 700, {0.6f, 0.8f}, r, 10.1f));
    bool walked = false;
    ForEachRingCandidate(0, 0, {1, 0}, 10.1f, 10.1f, [&](float, float) {
        if (!walked)
            for (const float r : radii)
                nested.push_back(RingPoints(500, 700, {0.6f, 0.8f}, r, 10.1f));
        walked = true;
        return false;
    });
    EXPECT_EQ(again, first);
    EXPECT_EQ(nested, first);
}

TEST(PlaceCandidates, DirectionTowardTheSource) {
    const struct {
        float tx, ty, fx, fy;
        GPlacePoint expected;
    } cases[] = {
        {0, 0, 30, 40, {0.6f, 0.8f}}, {5, 5, 5, 5, {1, 0}},   {0, 0, NaN, 0, {1, 0}},
        {0, 0, Inf, 0, {1, 0}},       {0, 0, 0, -2, {0, -1}}, {0, 0, 3e38f, 3e38f, {1, 0}},
    };
    for (const auto& c : cases) {
        const GPlacePoint d = DirectionToward(c.tx, c.ty, c.fx, c.fy);
        EXPECT_NEAR(d[0], c.expected[0], 1e-6f) << c.fx << "," << c.fy;
        EXPECT_NEAR(d[1], c.expected[1], 1e-6f) << c.fx << "," << c.fy;
    }
}

TEST(PlaceCandidates, ACircleStartsOnThePositiveXAxisCounterClockwise) {
    std::vector<GPlacePoint> points;
    ForEachCircleCandidate(100, 200, 50, 10.05f, [&](float x, float y) {
        points.push_back({x, y});
        return false;
    });
    // theta = 2 asin(10.05 / 50) ~ 0.405: 15 candidates.
    ASSERT_EQ(points.size(), 15u);
    EXPECT_FLOAT_EQ(points[0][0], 150.0f);
    EXPECT_FLOAT_EQ(points[0][1], 200.0f);
    EXPECT_GT(points[1][1], 200.0f);
    for (const GPlacePoint& p : points)
        EXPECT_NEAR(std::hypot(p[0] - 100.0f, p[1] - 200.0f), 50.0f, 1e-3f);
}

TEST(PlaceCandidates, SpawnCandidatesGoRoundTheRectangleNearestToTheSourceFirst) {
    // cr 5, half width 10 along forward (1, 0), half length 5 along the side: A = 15.1, B = 10.1.
    GSpawnRect rect;
    rect.position = {1000, 1000};
    rect.forward = {1, 0};
    rect.width = 10;
    rect.length = 5;
    const std::vector<GPlacePoint> points = SpawnCandidates(rect, 5, 10.1f, 2000, 1000);
    const std::vector<GPlacePoint> expected{
        {1015.1f, 1000}, {1015.1f, 989.9f}, {1015.1f, 1010.1f}, {1000, 989.9f},
        {1000, 1010.1f}, {984.9f, 1000},    {984.9f, 989.9f},   {984.9f, 1010.1f},
    };
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][0], expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(points[i][1], expected[i][1], 1e-3f) << i;
    }
    // The offset turns with the forward direction: forward (0, 1) and offset (10, 0) move the
    // centre 10 units up.
    rect.forward = {0, 1};
    rect.offset = {10, 0};
    float sumX = 0, sumY = 0;
    const std::vector<GPlacePoint> turned = SpawnCandidates(rect, 5, 10.1f, 0, 0);
    for (const GPlacePoint& p : turned) {
        sumX += p[0];
        sumY += p[1];
    }
    EXPECT_NEAR(sumX / turned.size(), 1000.0f, 1e-2f);
    EXPECT_NEAR(sumY / turned.size(), 1010.0f, 1e-2f);
}

// A map of 10 x 10 object cells whose path map is open everywhere, and a creature of player 1 with
// collision radius 10 and pathing radius 4.
class PlaceTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        engine_settings->pathMapUpdatesPerStep = 1000;
        RebuildPathMap();
        creature = &Add(SearchList::Creatures, 1000, 1000, 1);
        other = &Add(SearchList::Creatures, 4000, 4000, 2);
        services.collisionRadius[creature->ID] = 10;
        services.pathingRadius[creature->ID] = 4;
    }
    void RebuildPathMap() {
        map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
        map->UpdatePathMap(false);
    }
    // Another creature's destination, filed in the bucket of its cell on level 0; the cell deletes it.
    GCreatureDest& Claim(float x, float y, float radius) {
        auto* destination = new GCreatureDest(x, y, 0, radius);
        destination->FileInCell(*map);
        map->CellAt(x, y).destinations[0].RecalcBounds();
        return *destination;
    }
    // Claims points every `gap` units round a circle.
    void ClaimRing(float cx, float cy, float r, float radius, float gap) {
        const int n = static_cast<int>(2 * 3.14159265f * r / gap) + 1;
        for (int i = 0; i < n; ++i) {
            const float a = 2 * 3.14159265f * i / n;
            Claim(cx + r * std::cos(a), cy + r * std::sin(a), radius);
        }
    }

    SearchObject* creature = nullptr;
    SearchObject* other = nullptr;
};

TEST_F(PlaceTest, AFreeTargetIsKeptAndATakenOneGivesTheRingCandidatesInOrder) {
    const GMapLocation from{3000, 2000, 0};
    GMapLocation to{2000, 2000, 0};
    EXPECT_TRUE(map->Searches().FindPlaceNear(*creature, from, to));
    EXPECT_EQ(to.x, 2000.0f);
    EXPECT_EQ(to.y, 2000.0f);
    // The creature's own destination on the target never blocks it.
    services.destinationOf[creature->ID] = &Claim(2000, 2000, 30);
    EXPECT_TRUE(map->Searches().FindPlaceNear(*creature, from, to));
    EXPECT_EQ(to.x, 2000.0f);

    // Taken by another creature: the candidates come as the ring gives them, each claimed in turn.
    Claim(2000, 2000, 5);
    const std::vector<GPlacePoint> ring = RingPoints(2000, 2000, {1, 0}, 20.1f, 20.1f);
    for (size_t i = 0; i < 4; ++i) {
        GMapLocation place{2000, 2000, 0};
        ASSERT_TRUE(map->Searches().FindPlaceNear(*creature, from, place)) << i;
        EXPECT_EQ(place.x, ring[i][0]) << i;
        EXPECT_EQ(place.y, ring[i][1]) << i;
        Claim(place.x, place.y, 0.01f);
    }
}

TEST_F(PlaceTest, ATakenRingIsOneWhoseSearchFindsNothingFromAnySource) {
    // Seeded crowds of destinations round a target, moved, removed and added between the questions:
    // whenever the kept verdict (or a new one) says the ring is taken, the ring's own search, started
    // toward any source, finds nothing. A stranger too far out to reach the ring moves before every
    // question, in the index squares of the crowd: the kept verdict outlives it.
    std::mt19937 random(4000);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GRingVerdict kept;
    std::vector<GCreatureDest*> crowd;
    int taken = 0, free = 0;
    for (int layout = 0; layout < 60; ++layout) {
        const GMapLocation target{1500 + 1000 * unit(random), 1500 + 1000 * unit(random), 0};
        const float radius = layout % 3 == 0 ? 5.0f : 10.0f * unit(random);
        const float ring = 10 + radius + 0.1f;
        const int count = 3 + layout % 8;
        crowd.clear();
        for (int k = 0; k < count; ++k) {
            const float a = 6.2831853f * (static_cast<float>(k) + 0.3f * unit(random)) / static_cast<float>(count);
            const float d = ring * (0.8f + 0.4f * unit(random));
            crowd.push_back(&Claim(target.x + d * std::cos(a), target.y + d * std::sin(a), 6 + 8 * unit(random)));
        }
        GCreatureDest& stranger = Claim(target.x + 50, target.y, 1);
        for (int question = 0; question < 40; ++question) {
            const float sa = 6.2831853f * unit(random), sd = 45 + 15 * unit(random);
            stranger.SetLocation(*map, {target.x + sd * std::cos(sa), target.y + sd * std::sin(sa), 0}, *other);
            if (question % 10 == 9) {
                // A change near the ring: one of the crowd moves, or the creature's own destination
                // becomes one of them.
                GCreatureDest& moved = *crowd[static_cast<size_t>(question) % crowd.size()];
                if (question == 19)
                    services.destinationOf[creature->ID] = &moved;
                else
                    moved.SetLocation(*map, {moved.x + 20 * unit(random) - 10, moved.y + 20 * unit(random) - 10, 0},
                                      *other);
            }
            const float a = 6.2831853f * unit(random), d = question % 13 == 0 ? 0.0f : 15 + 300 * unit(random);
            const GMapLocation from{target.x + d * std::cos(a), target.y + d * std::sin(a), 0};
            GRingVerdict fresh;
            const bool keptAnswer = IsPlaceRingTaken(*map, kept, *creature, from, target, radius);
            const bool freshAnswer = IsPlaceRingTaken(*map, fresh, *creature, from, target, radius);
            // A kept verdict may rest on other covering destinations than a fresh one: the answers
            // differ only when the creature's own destination is among one's and not the other's.
            if (!services.destinationOf.contains(creature->ID)) {
                EXPECT_EQ(freshAnswer, keptAnswer) << layout << "/" << question;
            }
            GMapLocation place = target;
            const bool found = map->Searches().SearchPlaceNear(*creature, 0, from, place, radius, 1);
            if (keptAnswer || freshAnswer) {
                EXPECT_FALSE(found) << layout << "/" << question << " found " << place.x << "," << place.y;
            }
            (keptAnswer ? taken : free) += 1;
        }
        services.destinationOf.erase(creature->ID);
        crowd.push_back(&stranger);
        for (GCreatureDest* destination : crowd)
            destination->SetLocation(*map, {100, 100 + static_cast<float>(layout), 0}, *other);
    }
    EXPECT_GT(taken, 400);
    EXPECT_GT(free, 200);
}

TEST_F(PlaceTest, ARingClosedRoundTheTargetIsTakenUntilAPlaceOpens) {
    const GMapLocation target{2000, 2000, 0};
    const GMapLocation from{2300, 2100, 0};
    GRingVerdict kept;
    EXPECT_FALSE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5));
    // Destinations of radius 5 every 10 units on the ring of 15.1: taken.
    std::vector<GCreatureDest*> ring;
    for (int k = 0; k < 10; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 10;
        ring.push_back(&Claim(2000 + 15.1f * std::cos(a), 2000 + 15.1f * std::sin(a), 5));
    }
    EXPECT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5));
    // Another ring (a larger unit), another level or NaN are not this one.
    EXPECT_FALSE(IsPlaceRingTaken(*map, kept, *creature, from, target, 30));
    EXPECT_FALSE(IsPlaceRingTaken(*map, kept, *creature, from, {2000, 2000, 1}, 5));
    EXPECT_FALSE(IsPlaceRingTaken(*map, kept, *creature, {NaN, 0, 0}, target, 5));
    EXPECT_TRUE(IsPlaceRingTaken(*map, kept, *creature, target, target, 5));
    // Five neighbours leave: a place between them (the creature's radius is 10) opens, and the
    // search finds it.
    for (int k = 2; k < 7; ++k)
        ring[static_cast<size_t>(k)]->SetLocation(*map, {500, 500, 0}, *other);
    EXPECT_FALSE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5));
    GMapLocation place = target;
    EXPECT_TRUE(map->Searches().SearchPlaceNear(*creature, 0, from, place, 5, 1));
}

TEST_F(PlaceTest, ATakenRingIsFreeOnlyForACreatureWhoseOwnDestinationTakesIt) {
    // A closed ring, and far off enough destinations that the verdict's summary of its entries holds
    // every bit of some of theirs. Whichever destination is the creature's own, the
    // kept verdict answers as a search of the verdict's entries does: free when its own is one of
    // them, taken otherwise.
    const GMapLocation target{2000, 2000, 0};
    const GMapLocation from{2300, 2100, 0};
    std::vector<GCreatureDest*> filed;
    for (int k = 0; k < 10; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 10;
        filed.push_back(&Claim(2000 + 15.1f * std::cos(a), 2000 + 15.1f * std::sin(a), 5));
    }
    for (int k = 0; k < 150; ++k)
        filed.push_back(&Claim(600 + 3 * static_cast<float>(k), 600, 1));
    GRingVerdict kept;
    ASSERT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5));
    const auto inCover = [&kept](const GCreatureDest& destination) {
        const auto end = kept.entries.begin() + kept.count;
        return std::find(kept.entries.begin(), end, destination.indexSlot) != end;
    };
    int sharing = 0, covering = 0;
    for (GCreatureDest* own : filed) {
        services.destinationOf[creature->ID] = own;
        const bool expected = !inCover(*own);
        EXPECT_EQ(IsPlaceRingTaken(*map, kept, *creature, from, target, 5), expected)
            << own->x << "," << own->y;
        covering += !expected;
        const uint64_t mask = GRingVerdict::EntryMask(own->indexSlot);
        sharing += expected && (kept.entryBits & mask) == mask;
    }
    services.destinationOf.erase(creature->ID);
    EXPECT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5));
    // Both kinds of own destination came up.
    EXPECT_GT(covering, 0);
    EXPECT_GT(sharing, 0);
}

TEST_F(PlaceTest, AKeptVerdictSeesAChangeInEverySquareItWatches) {
    // Ten destinations close the ring of a target, anywhere on the map and at its edges and corners.
    // Round a wide target their index squares (32 units) span four or five columns and rows and the
    // ring opens without any one of them; round a narrow one they lie in one or two squares, at the
    // corner the map's last. Each leaves in turn and comes back: the kept verdict answers as a
    // fresh one, and taken again once it is back.
    struct Case {
        GMapLocation target;
        float radius, claimed;
    };
    const float world = map->WorldWidth();
    const Case cases[] = {
        {{2000, 2000, 0}, 40, 12},       {{2016, 2016, 0}, 40, 12},         {{2030, 1990, 0}, 40, 12},
        {{64, 64, 0}, 40, 12},           {{world - 64, 64, 0}, 40, 12},     {{64, world - 64, 0}, 40, 12},
        {{world - 64, world - 64, 0}, 40, 12}, {{2500, 62, 0}, 40, 12},     {{world - 62, 2500, 0}, 40, 12},
        {{world - 20, world - 20, 0}, 5, 5},   {{world - 16, 2000, 0}, 5, 5}, {{20, 20, 0}, 5, 5},
    };
    int opened = 0;
    for (const Case& c : cases) {
        const GMapLocation& target = c.target;
        const float ring = 10 + c.radius + 0.1f;
        std::vector<GCreatureDest*> crowd;
        for (int k = 0; k < 10; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 10;
            crowd.push_back(&Claim(target.x + ring * std::cos(a), target.y + ring * std::sin(a), c.claimed));
        }
        const GMapLocation from{target.x - 100, target.y + 30, 0};
        GRingVerdict kept;
        ASSERT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, c.radius)) << target.x << "," << target.y;
        for (size_t k = 0; k < crowd.size(); ++k) {
            GCreatureDest& leaving = *crowd[k];
            const GMapLocation place{leaving.x, leaving.y, 0};
            leaving.SetLocation(*map, {100, 2500, 0}, *other);
            GRingVerdict fresh;
            const bool freshAnswer = IsPlaceRingTaken(*map, fresh, *creature, from, target, c.radius);
            EXPECT_EQ(IsPlaceRingTaken(*map, kept, *creature, from, target, c.radius), freshAnswer)
                << target.x << "," << target.y << "/" << k;
            opened += !freshAnswer;
            leaving.SetLocation(*map, place, *other);
            EXPECT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, c.radius))
                << target.x << "," << target.y << "/" << k;
        }
        for (GCreatureDest* destination : crowd)
            destination->SetLocation(*map, {2500, 4000, 0}, *other);
    }
    // Every destination of every wide ring opened it when it left.
    EXPECT_EQ(opened, 90);
}

TEST_F(PlaceTest, AKeptVerdictOutlivesADestinationSetWhereItIsAndSeesAnyOtherChangeOfIt) {
    // Six destinations just close the ring round a target, each set where it stands again or changed
    // in one way. Set where it is, nothing changed for the index: the kept verdict stands without
    // being renewed. Any other change, to the last bit of a coordinate, is one the kept verdict sees:
    // it answers as a fresh one, from a newer change count.
    struct Case {
        const char* change;
        std::function<void(GCreatureDest&)> apply;
        bool takenAfter;
    };
    const auto moveTo = [this](GCreatureDest& d, float x, float y, int32_t level) {
        d.SetLocation(*map, {x, y, level}, *other);
    };
    const Case cases[] = {
        {"set where it is", [&](GCreatureDest& d) { moveTo(d, d.x, d.y, 0); }, true},
        {"x by one bit", [&](GCreatureDest& d) { moveTo(d, std::nextafter(d.x, Inf), d.y, 0); }, true},
        {"y by one bit", [&](GCreatureDest& d) { moveTo(d, d.x, std::nextafter(d.y, -Inf), 0); }, true},
        {"moved out", [&](GCreatureDest& d) { moveTo(d, d.x + 3, d.y, 0); }, false},
        {"other level", [&](GCreatureDest& d) { moveTo(d, d.x, d.y, 1); }, false},
        {"shrunk",
         [&](GCreatureDest& d) {
             d.radius = 0;
             map->DestinationIndex().Refile(*map, d);
         },
         false},
    };
    const GMapLocation target{2000, 2000, 0};
    const GMapLocation from{2300, 2100, 0};
    for (const Case& c : cases) {
        std::vector<GCreatureDest*> crowd;
        for (int k = 0; k < 6; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 6;
            crowd.push_back(&Claim(target.x + 20.6f * std::cos(a), target.y + 20.6f * std::sin(a), 1));
        }
        GRingVerdict kept;
        ASSERT_TRUE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5)) << c.change;
        const uint32_t judged = kept.stamp;
        c.apply(*crowd[0]);
        GRingVerdict fresh;
        EXPECT_EQ(IsPlaceRingTaken(*map, fresh, *creature, from, target, 5), c.takenAfter) << c.change;
        EXPECT_EQ(IsPlaceRingTaken(*map, kept, *creature, from, target, 5), c.takenAfter) << c.change;
        EXPECT_EQ(kept.stamp == judged, std::string(c.change) == "set where it is") << c.change;
        // A ring still taken is one whose own search finds nothing.
        GMapLocation place = target;
        if (c.takenAfter) {
            EXPECT_FALSE(map->Searches().SearchPlaceNear(*creature, 0, from, place, 5, 1)) << c.change;
        }
        for (GCreatureDest* destination : crowd)
            destination->SetLocation(*map, {500, 500, 0}, *other);
    }
}

TEST_F(PlaceTest, AFreeRingsKeptVerdictSeesEveryChangeThatClosesIt) {
    // Five destinations round a target leave one gap in its ring: free. Then one change near it: a
    // stranger that does not reach the ring, or a destination that closes the gap, filed there, moved
    // there, or so wide that it covers the ring from an index square beyond those the free verdict
    // watched. The kept verdict answers as a fresh one.
    struct Case {
        const char* change;
        // Answers the destination it filed or moved.
        std::function<GCreatureDest&(GCreatureDest& spare)> apply;
        bool takenAfter;
    };
    const GMapLocation target{2100, 2100, 0};
    const float gapX = target.x + 20.6f, gapY = target.y;
    const Case cases[] = {
        {"stranger out of reach",
         [&](GCreatureDest&) -> GCreatureDest& { return Claim(target.x - 40, target.y + 20, 1); }, false},
        {"filed in the gap", [&](GCreatureDest&) -> GCreatureDest& { return Claim(gapX, gapY, 1); }, true},
        {"moved into the gap",
         [&](GCreatureDest& spare) -> GCreatureDest& {
             spare.SetLocation(*map, {gapX, gapY, 0}, *other);
             return spare;
         },
         true},
        {"wide, from afar",
         [&](GCreatureDest&) -> GCreatureDest& { return Claim(target.x, target.y + 100, 110); }, true},
    };
    const GMapLocation from{2300, 2200, 0};
    for (const Case& c : cases) {
        std::vector<GCreatureDest*> filed;
        for (int k = 1; k < 6; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 6;
            filed.push_back(&Claim(target.x + 20.6f * std::cos(a), target.y + 20.6f * std::sin(a), 1));
        }
        GCreatureDest& spare = Claim(600, 600, 1);
        GRingVerdict kept;
        ASSERT_FALSE(IsPlaceRingTaken(*map, kept, *creature, from, target, 5)) << c.change;
        GCreatureDest& changed = c.apply(spare);
        GRingVerdict fresh;
        EXPECT_EQ(IsPlaceRingTaken(*map, fresh, *creature, from, target, 5), c.takenAfter) << c.change;
        EXPECT_EQ(IsPlaceRingTaken(*map, kept, *creature, from, target, 5), c.takenAfter) << c.change;
        filed.push_back(&spare);
        if (&changed != &spare) filed.push_back(&changed);
        for (GCreatureDest* destination : filed)
            destination->SetLocation(*map, {500, 500, 0}, *other);
    }
}

TEST_F(PlaceTest, AMovingTargetsKeptVerdictAnswersAsAFreshOne) {
    // A target walks out of a crowd of destinations in small steps while the crowd changes: between
    // two questions one of the destinations that took its ring last leaves the index, moves to the
    // other level or moves a little, or the target itself changes level. The kept verdict, which
    // first tries the destinations that took the ring before, answers as a fresh one every time, and
    // a ring it calls taken is one whose own search finds nothing.
    struct Case {
        const char* change;
        int every; // questions between two changes
    };
    const Case cases[] = {
        {"none", 0}, {"unfiled", 3}, {"other level", 4}, {"moved", 2}, {"target's level", 5},
    };
    for (const Case& c : cases) {
        std::mt19937 random(71);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<GCreatureDest*> crowd;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                crowd.push_back(&Claim(1900 + 12 * static_cast<float>(i) + 2 * unit(random),
                                       1900 + 12 * static_cast<float>(j) + 2 * unit(random), 6));
        const auto destinationAt = [&crowd](int32_t entry) -> GCreatureDest* {
            for (GCreatureDest* destination : crowd)
                if (destination->indexSlot == entry) return destination;
            return nullptr;
        };
        GRingVerdict kept;
        GMapLocation target{1966, 1966, 0};
        int taken = 0, free = 0;
        for (int question = 0; question < 120; ++question) {
            target.x += 1.5f * unit(random);
            target.y += 0.5f * unit(random);
            if (c.every > 0 && question % c.every == c.every - 1) {
                GCreatureDest* covering =
                    kept.taken && kept.count > 0 ? destinationAt(kept.entries[0]) : nullptr;
                const std::string change = c.change;
                if (change == "target's level")
                    target.walkLevel = 1 - target.walkLevel;
                else if (covering && change == "unfiled")
                    covering->Remove(*map, *other);
                else if (covering && change == "other level")
                    covering->SetLocation(*map, {covering->x, covering->y, 1}, *other);
                else if (covering)
                    covering->SetLocation(
                        *map, {covering->x + 4 * unit(random) - 2, covering->y + 4 * unit(random) - 2, 0},
                        *other);
            }
            const float a = 6.2831853f * unit(random);
            const GMapLocation from{target.x + 200 * std::cos(a), target.y + 200 * std::sin(a),
                                    target.walkLevel};
            GRingVerdict fresh;
            const bool keptAnswer = IsPlaceRingTaken(*map, kept, *creature, from, target, 5);
            EXPECT_EQ(keptAnswer, IsPlaceRingTaken(*map, fresh, *creature, from, target, 5))
                << c.change << " " << question;
            GMapLocation place = target;
            if (keptAnswer) {
                EXPECT_FALSE(map->Searches().SearchPlaceNear(*creature, 0, from, place, 5, 1))
                    << c.change << " " << question;
            }
            (keptAnswer ? taken : free) += 1;
        }
        // The walk starts deep in the crowd and leaves it.
        EXPECT_GT(taken, 20) << c.change;
        EXPECT_GT(free, 10) << c.change;
        for (GCreatureDest* destination : crowd)
            destination->SetLocation(*map, {500, 500, 0}, *other);
    }
}

TEST_F(PlaceTest, NoSearchWhenTheTargetCannotBeWalkedTo) {
    // A spike in the terrain blocks the path cells round vertex (62, 62).
    map->SetElevation(62, 62, 2000);
    RebuildPathMap();
    GMapLocation to{62 * 32, 62 * 32, 0};
    EXPECT_FALSE(map->Searches().FindPlaceNear(*creature, {1000, 1000, 0}, to));
    EXPECT_EQ(to.x, 62 * 32.0f);
    // The same place is found by a search that starts on the ring round it.
    EXPECT_TRUE(map->Searches().SearchPlaceNear(*creature, 0, {1000, 1000, 0}, to, 10, 32));
    EXPECT_NE(to.x, 62 * 32.0f);
}

TEST_F(PlaceTest, AroundATargetTheRingsRunFromTheOuterRadiusInward) {
    const GMapLocation from{3000, 2000, 0};
    GMapLocation target{2000, 2000, 0};
    ASSERT_TRUE(map->Searches().FindPlaceAroundTarget(*creature, 0, from, target, 100, 150));
    EXPECT_FLOAT_EQ(target.x, 2150.0f);
    EXPECT_FLOAT_EQ(target.y, 2000.0f);
    // Inner 100, outer 150, spacing 20.1: two rings, at 150 and at 129.9, never at 109.8.
    ClaimRing(2000, 2000, 150, 5, 10);
    target = {2000, 2000, 0};
    ASSERT_TRUE(map->Searches().FindPlaceAroundTarget(*creature, 0, from, target, 100, 150));
    EXPECT_NEAR(target.x, 2129.9f, 1e-3f);
    ClaimRing(2000, 2000, 129.9f, 5, 10);
    target = {2000, 2000, 0};
    EXPECT_FALSE(map->Searches().FindPlaceAroundTarget(*creature, 0, from, target, 100, 150));
    EXPECT_EQ(target.x, 2000.0f);
    EXPECT_FALSE(map->Searches().FindPlaceAroundTarget(*creature, 0, from, target, 150, 100));
}

TEST_F(PlaceTest, OnACircleEightRingsAreTriedEachFromThePositiveXAxis) {
    // Rings at 20.1 + k 20.1: a claim of radius 140 round the centre leaves ring 7 (160.8) free.
    Claim(2000, 2000, 140);
    GMapLocation centre{2000, 2000, 0};
    ASSERT_TRUE(map->Searches().FindPlaceOnCircle(*creature, centre, 10, 10));
    EXPECT_NEAR(centre.x, 2160.8f, 1e-2f);
    EXPECT_FLOAT_EQ(centre.y, 2000.0f);
    // Radius 155 covers all eight rings; the ninth (180.9) is never tried.
    Claim(2000, 2000, 155);
    centre = {2000, 2000, 0};
    EXPECT_FALSE(map->Searches().FindPlaceOnCircle(*creature, centre, 10, 10));
    EXPECT_EQ(centre.x, 2000.0f);
}

TEST_F(PlaceTest, SpawnPlacesGoRoundTheUnitNearestToTheSourceFirst) {
    const GMapLocation from{2000, 1000, 0};
    services.collisionRadius[creature->ID] = 5;
    GMapLocation place{1000, 1000, 0};
    ASSERT_TRUE(map->Searches().FindSpawnPlace(*creature, 0, from, place, {1, 0}, {0, 0}, 10, 5));
    EXPECT_NEAR(place.x, 1015.1f, 1e-3f);
    EXPECT_NEAR(place.y, 1000.0f, 1e-3f);
    Claim(1015.1f, 1000, 0.01f);
    place = {1000, 1000, 0};
    ASSERT_TRUE(map->Searches().FindSpawnPlace(*creature, 0, from, place, {1, 0}, {0, 0}, 10, 5));
    EXPECT_NEAR(place.x, 1015.1f, 1e-3f);
    EXPECT_NEAR(place.y, 989.9f, 1e-3f);
}

TEST_F(PlaceTest, BadCentresAndRadiiFindNothingOrStayOnTheMap) {
    const float huge = 1e30f;
    struct Case {
        const char* name;
        GMapLocation centre;
        float radius;
        bool found;
    };
    const std::vector<Case> cases{
        {"NaN x", {NaN, 100, 0}, 10, false},         {"NaN y", {100, NaN, 0}, 10, false},
        {"infinite", {Inf, -Inf, 0}, 10, true},      {"off the map", {-500, 9000, 0}, 10, true},
        {"NaN radius", {100, 100, 0}, NaN, true},    {"negative radius", {100, 100, 0}, -50, true},
        {"huge radius", {100, 100, 0}, huge, false},
    };
    for (const Case& c : cases) {
        for (int op = 0; op < 2; ++op) {
            GMapLocation place = c.centre;
            const bool found =
                op == 0 ? map->Searches().FindPlaceOnCircle(*creature, place, c.radius, 10)
                        : map->Searches().SearchPlaceNear(*creature, 0, {1000, 1000, 0}, place, c.radius, 8);
            EXPECT_EQ(found, c.found) << c.name << " op " << op;
            if (found) {
                EXPECT_TRUE(place.x >= 0 && place.x < map->WorldWidth() && place.y >= 0 &&
                            place.y < map->WorldHeight())
                    << c.name << " op " << op << ": " << place.x << "," << place.y;
            } else {
                EXPECT_TRUE(std::isnan(c.centre.x) ? std::isnan(place.x) : place.x == c.centre.x) << c.name;
            }
        }
    }
    // A NaN or negative radius counts as 0: the first ring lies at cr + 0.1.
    GMapLocation centre{1000, 1000, 0};
    ASSERT_TRUE(map->Searches().FindPlaceOnCircle(*creature, centre, -50, 10));
    EXPECT_FLOAT_EQ(centre.x, 1010.1f);
    centre = {1000, 1000, 0};
    ASSERT_TRUE(map->Searches().FindPlaceOnCircle(*creature, centre, 0, NaN));
    EXPECT_FLOAT_EQ(centre.x, 1000.1f);
}

TEST_F(PlaceTest, HugeCountsAndSizesEndAtTheMapAndFailCleanly) {
    const float huge = 1e30f;
    // Everything claimed (a claim counts only from the cells round a candidate, so one per cell):
    // every walk ends at the map's diagonal however many rings are asked.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            Claim(column * 512.0f + 256, row * 512.0f + 256, 1e4f);
    GMapLocation place{1000, 1000, 0};
    EXPECT_FALSE(map->Searches().SearchPlaceNear(*creature, 0, {2000, 1000, 0}, place, 10, INT32_MAX));
    EXPECT_FALSE(map->Searches().SearchPlaceNear(*creature, 0, {2000, 1000, 0}, place, 10, 0));
    EXPECT_FALSE(map->Searches().SearchPlaceNear(*creature, 0, {2000, 1000, 0}, place, 10, -3));
    EXPECT_FALSE(map->Searches().FindPlaceAroundTarget(*creature, 0, {2000, 1000, 0}, place, -Inf, Inf));
    EXPECT_FALSE(map->Searches().FindPlaceAroundTarget(*creature, 0, {2000, 1000, 0}, place, NaN, 100));
    EXPECT_FALSE(map->Searches().FindSpawnPlace(*creature, 0, {2000, 1000, 0}, place, {1, 0}, {huge, -huge},
                                                huge, huge));
    EXPECT_FALSE(map->Searches().FindSpawnPlace(*creature, 0, {NaN, 1000, 0}, place, {1, 0}, {0, 0}, 10, 10));
    EXPECT_FALSE(
        map->Searches().FindSpawnPlace(*creature, 0, {2000, 1000, 0}, place, {NaN, 0}, {0, 0}, 10, 10));
    EXPECT_EQ(place.x, 1000.0f);
    EXPECT_EQ(place.y, 1000.0f);
}

} // namespace
} // namespace map_test
