// The battalion template: the default block formation, reshaping formations to the member cap, and
// the footprint radius.
#include "creatures/g_battalion_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

// Keeps just x and y, in the order of the points, so a whole formation compares with a literal
// list of pairs in one check.
Points Flatten(const GFormationPoints& points) {
    Points out;
    for (const path_point2& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// The expected points fit a column count of the square root of the cap, rounded up, and a step of
// twice the scaled radius plus 2. A cap of 10 gives 4 columns, and a radius of 8 at scale 1 puts
// them 18 apart. Rows run from high y to low y.
TEST(BattalionTemplateTest, DefaultFormationIsACentredBlockRowByRow) {
    struct Case {
        const char* name;
        int32_t cap;
        float scale;
        float collisionRadius;
        float spacing;
        Points expected;
    };
    const Case cases[] = {
        {"3 x 3 of step 18",
         9,
         1,
         8,
         0,
         {{-18, 18}, {0, 18}, {18, 18}, {-18, 0}, {0, 0}, {18, 0}, {-18, -18}, {0, -18}, {18, -18}}},
        {"rows of 4, 4 and 2",
         10,
         1,
         8,
         0,
         {{-27, 18}, {-9, 18}, {9, 18}, {27, 18}, {-27, 0}, {-9, 0}, {9, 0}, {27, 0}, {-9, -18}, {9, -18}}},
        {"one member", 1, 1, 8, 0, {{0, 0}}},
        {"two columns in one row", 2, 1, 8, 0, {{-9, 0}, {9, 0}}},
        {"formation spacing wins over the collision radius",
         4,
         2,
         8,
         5,
         {{-11, 11}, {11, 11}, {-11, -11}, {11, -11}}},
        {"short last row centred", 7, 1, 1, 0, {{-4, 4}, {0, 4}, {4, 4}, {-4, 0}, {0, 0}, {4, 0}, {0, -4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBattalionTemplate t("Block");
        t.MaxMemberCap = c.cap;
        // The y scale is half the x scale, so the case with scale 2 tells them apart: x gives the
        // step 2 * 5 * 2 + 2 = 22, while y would give 12.
        t.DefaultScale = {c.scale, c.scale * 0.5f, 1.0f};
        t.CollisionRadius = c.collisionRadius;
        t.FormationSpacing = c.spacing;
        t.PrepareFormations();
        ASSERT_EQ(t.Formations.size(), 1u);
        EXPECT_EQ(t.Formations.First().first, 0);
        EXPECT_EQ(Flatten(t.Formations.First().second), c.expected);
    }
}

TEST(BattalionTemplateTest, PreparingCutsOrPadsEveryFormationToTheMemberCap) {
    struct Case {
        int32_t cap;
        size_t expectedSize;
    };
    for (const Case c : {Case{6, 6}, Case{12, 12}, Case{9, 9}}) {
        SCOPED_TRACE(c.cap);
        GBattalionTemplate t("Reshaped");
        t.PrepareFormations();
        const Points before = Flatten(t.Formations.First().second);
        t.Formations.FindOrAdd(7) = {{1, 2}};
        t.MaxMemberCap = c.cap;
        t.PrepareFormations();
        for (const auto& [number, points] : t.Formations.Entries())
            EXPECT_EQ(points.size(), c.expectedSize) << "formation " << number;
        const Points after = Flatten(t.Formations.First().second);
        // Points below the old size must be the old ones, so the block is cut or padded, not laid
        // out anew. With a cap of 12, indexes 9 to 11 are padding at (0, 0).
        for (size_t i = 0; i < c.expectedSize; ++i)
            EXPECT_EQ(after[i], i < before.size() ? before[i] : std::make_pair(0.0f, 0.0f)) << i;
        EXPECT_EQ(Flatten(*t.Formations.Find(7))[0], std::make_pair(1.0f, 2.0f));
    }
}

TEST(BattalionTemplateTest, FootprintRadiusAddsHalfTheFirstFormationsDiagonal) {
    GBattalionTemplate t("Footprint");
    t.CollisionRadius = 8;
    // PrepareFormations was not called, yet the default block counts: it spans 36 by 36, so half
    // its diagonal is 25.456, plus 8.
    EXPECT_NEAR(t.GetFootprintRadius(), 33.456f, 1e-3f);
    // The spacing shapes the block (step 12) but the added radius stays the collision radius.
    GBattalionTemplate spaced("Spaced");
    spaced.CollisionRadius = 8;
    spaced.FormationSpacing = 5;
    EXPECT_NEAR(spaced.GetFootprintRadius(), 0.5f * std::sqrt(2 * 24.0f * 24.0f) + 8.0f, 1e-4f);
    GBattalionTemplate scripted("Scripted");
    scripted.CollisionRadius = 8;
    scripted.Formations.FindOrAdd(3) = {{0, 0}, {30, 40}};
    EXPECT_FLOAT_EQ(scripted.GetFootprintRadius(), 25.0f + 8.0f);
    // A formation without points is still an entry: no default block replaces it, and just the
    // collision radius remains.
    GBattalionTemplate empty("Empty");
    empty.CollisionRadius = 3;
    empty.Formations.FindOrAdd(1);
    EXPECT_FLOAT_EQ(empty.GetFootprintRadius(), 3.0f);
}

} // namespace
