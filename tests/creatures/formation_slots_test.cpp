// Formation slots: points turned to the facing, swaps to a fixpoint, the balancing pass.
#include "creatures/formation_slots.h"
#include "creatures/slot_walk_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct slot_case {
    std::vector<path_point2> points;
    std::vector<formation_member> members;
    cset_formation formation;

    slot_case(std::vector<path_point2> formationPoints, std::vector<path_location> positions,
              path_point2 facing = {0, 0})
        : points(std::move(formationPoints)) {
        for (const path_location& p : positions) {
            formation_member m;
            m.position = p;
            members.push_back(m);
        }
        formation.facing = facing;
        float minX = 1e6f, minY = 1e6f, maxX = -1e6f, maxY = -1e6f;
        for (const path_point2& p : points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        formation.bounds_min = {minX, minY};
        formation.extent = {maxX - minX, maxY - minY};
    }
    void assign(const path_location& destination, const std::vector<path_element>& leader = {}) {
        formation.next_point = points.data();
        formation.assign_members(destination, leader, members);
    }
    std::vector<std::pair<float, float>> slots() const {
        std::vector<std::pair<float, float>> out;
        for (const formation_member& m : members)
            out.emplace_back(m.slot.x, m.slot.y);
        return out;
    }
};

// A seeded value in [low, high] on a grid of 10,000 steps.
float uniform_in(std::mt19937& random, float low, float high) {
    return low + (high - low) * static_cast<float>(random() % 10001) / 10000.0f;
}

float distance(const path_location& a, const path_location& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

TEST(FormationSlots, PointsTurnToTheFacing) {
    struct Case {
        const char* name;
        path_point2 facing;
        std::vector<path_element> leader;
        std::pair<float, float> expected;
    };
    const Case cases[] = {
        {"no facing and no leader path: +x", {0, 0}, {}, {100 - 10, 200 + 4}},
        {"facing +y", {0, 1}, {}, {100 - 4, 200 - 10}},
        {"no facing: the leader path's last step (-x)",
         {0, 0},
         {{{9, 9, 0}, 0, nullptr}, {{5, 9, 0}, 0, nullptr}},
         {100 + 10, 200 - 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot_case s({{10, 4}, {0, -4}}, {{100, 200, 0}, {300, 300, 1}}, c.facing);
        // Only the first member is asked about: a lone member keeps its point.
        s.members.pop_back();
        s.assign({100, 200, 1}, c.leader);
        EXPECT_FLOAT_EQ(s.members[0].slot.x, c.expected.first);
        EXPECT_FLOAT_EQ(s.members[0].slot.y, c.expected.second);
        EXPECT_EQ(s.members[0].slot.level, 1);
        EXPECT_FLOAT_EQ(s.members[0].lane_key, 1.0f);
        EXPECT_FLOAT_EQ(s.members[0].distance, distance(s.members[0].slot, s.members[0].position));
    }
}

TEST(FormationSlots, CrossedMembersSwapAndEqualWalksStay) {
    // With facing +x and destination (0, 0) a point (px, py) is the slot (-px, py).
    slot_case crossed({{0, 10}, {0, -10}}, {{0, -10, 0}, {0, 10, 0}});
    crossed.assign({0, 0, 0});
    EXPECT_EQ(crossed.slots(), (std::vector<std::pair<float, float>>{{0, -10}, {0, 10}}));
    EXPECT_FLOAT_EQ(crossed.members[0].distance, 0.0f);
    // Both slots equally far from both members: the test is strict, nothing moves.
    slot_case equal({{0, 10}, {0, -10}}, {{-5, 0, 0}, {5, 0, 0}});
    equal.assign({0, 0, 0});
    EXPECT_EQ(equal.slots(), (std::vector<std::pair<float, float>>{{0, 10}, {0, -10}}));
}

TEST(FormationSlots, TheBalancingPassEvensOutTwoWalksOfTheSameTotal) {
    // Slots (4, 0) and (3, 0) for members at 0 and 2: walks 4 + 1 or 3 + 2, the same total.
    slot_case s({{-4, 0}, {-3, 0}}, {{0, 0, 0}, {2, 0, 0}});
    s.assign({0, 0, 0});
    EXPECT_EQ(s.slots(), (std::vector<std::pair<float, float>>{{3, 0}, {4, 0}}));
    EXPECT_FLOAT_EQ(s.members[0].distance, 3.0f);
    EXPECT_FLOAT_EQ(s.members[1].distance, 2.0f);
}

// Lets the walk table fill and test at most `lanes` slots or members at a time (16, 8 or 4; wider only
// where the processor can), for one scope.
class lane_limit {
public:
    explicit lane_limit(size_t lanes) { slot_walk_table::limit_lanes(lanes); }
    ~lane_limit() { slot_walk_table::limit_lanes(16); }
    lane_limit(const lane_limit&) = delete;
    lane_limit& operator=(const lane_limit&) = delete;
};

// Every width the table can work at.
constexpr size_t laneWidths[] = {16, 8, 4};

// The swaps as written: every swap starts a full pass over all pairs again, then the balancing pass.
std::vector<std::pair<float, float>> reference_slots(const slot_case& c, path_point2 f,
                                                     const path_location& d) {
    std::vector<path_location> slots;
    for (const path_point2& p : c.points)
        slots.push_back({d.x - p.x * f.x - p.y * f.y, d.y - p.x * f.y + p.y * f.x, d.level});
    std::vector<float> walk;
    for (size_t i = 0; i < slots.size(); ++i)
        walk.push_back(distance(slots[i], c.members[i].position));
    const size_t n = slots.size();
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t a = 0; a < n && !swapped; ++a)
            for (size_t b = 0; b < n && !swapped; ++b) {
                const float da = distance(slots[b], c.members[a].position);
                const float db = distance(slots[a], c.members[b].position);
                if (da + db < walk[a] + walk[b]) {
                    std::swap(slots[a], slots[b]);
                    walk[a] = da, walk[b] = db, swapped = true;
                }
            }
    }
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            const float da = distance(slots[b], c.members[a].position);
            const float db = distance(slots[a], c.members[b].position);
            if (std::abs(da + db - walk[a] - walk[b]) < 0.25f && std::abs(da - db) < walk[a] - walk[b]) {
                std::swap(slots[a], slots[b]);
                walk[a] = da, walk[b] = db;
            }
        }
    std::vector<std::pair<float, float>> out;
    for (const path_location& s : slots)
        out.emplace_back(s.x, s.y);
    return out;
}

TEST(FormationSlots, SwapsReachAFixpointOnScatteredGroups) {
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        const int n = 2 + static_cast<int>(random() % 40);
        std::vector<path_point2> points;
        std::vector<path_location> positions;
        for (int i = 0; i < n; ++i) {
            points.push_back(
                {static_cast<float>(random() % 200) - 100, static_cast<float>(random() % 200) - 100});
            positions.push_back(
                {static_cast<float>(random() % 1000), static_cast<float>(random() % 1000), 0});
        }
        slot_case s(points, positions, {0.6f, 0.8f});
        s.assign({500, 500, 0});
        EXPECT_EQ(s.slots(), reference_slots(s, {0.6f, 0.8f}, {500, 500, 0}));
        slot_case again(points, positions, {0.6f, 0.8f});
        again.assign({500, 500, 0});
        EXPECT_EQ(s.slots(), again.slots());

        // The slots are the formation's, each used once.
        std::vector<std::pair<float, float>> expected;
        for (const path_point2& p : points)
            expected.emplace_back(500 - p.x * 0.6f - p.y * 0.8f, 500 - p.x * 0.8f + p.y * 0.6f);
        std::vector<std::pair<float, float>> got = s.slots();
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        // No pair shortens the two walks by swapping, and each distance is its member's own.
        for (const formation_member& a : s.members) {
            EXPECT_FLOAT_EQ(a.distance, distance(a.slot, a.position));
            for (const formation_member& b : s.members)
                EXPECT_FALSE(distance(b.slot, a.position) + distance(a.slot, b.position) <
                             a.distance + b.distance - 0.5f);
        }
    }
}

// A battalion's block moving a long way under a slight turn: the slots line up with the members
// nearly one to one, and the swaps come in long chains across the rows.
TEST(FormationSlots, BlockMovesMatchFullPasses) {
    struct Case {
        int members;
        float turn; // radians
        float distance;
    };
    const Case cases[] = {
        {16, 0.05f, 1200}, {64, -0.08f, 1200}, {64, 0.3f, 400}, {200, 0.06f, 1200}, {200, -0.12f, 6000}};
    for (const size_t lanes : laneWidths)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.members << " members, turn " << c.turn << ", " << lanes << " lanes");
            const lane_limit limit(lanes);
            const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(c.members))));
            std::vector<path_point2> points;
            std::vector<path_location> positions;
            for (int i = 0; i < c.members; ++i) {
                const path_point2 p{static_cast<float>(i / columns) * 18.0f,
                                    static_cast<float>(i % columns) * 18.0f};
                points.push_back(p);
                positions.push_back({1000.0f - p.x, 1000.0f + p.y, 0});
            }
            const path_point2 facing{std::cos(c.turn), std::sin(c.turn)};
            const path_location destination{1000.0f + c.distance * facing.x, 1000.0f + c.distance * facing.y,
                                            0};
            slot_case s(points, positions, facing);
            s.assign(destination);
            EXPECT_EQ(s.slots(), reference_slots(s, facing, destination));
        }
}

// Seeded blocks of any size, members pushed off their points and the block moved under a random
// turn: chains of swaps that start in any row and cross every other row.
TEST(FormationSlots, JitteredBlockMovesMatchFullPasses) {
    std::mt19937 random(67);
    const auto uniform = [&](float low, float high) { return uniform_in(random, low, high); };
    for (int round = 0; round < 24; ++round) {
        const int members = 3 + static_cast<int>(random() % 110);
        const int columns = 1 + static_cast<int>(random() % 15);
        const float turn = uniform(-0.35f, 0.35f), push = uniform(0.0f, 9.0f), way = uniform(50.0f, 3000.0f);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << members << " members");
        std::vector<path_point2> points;
        std::vector<path_location> positions;
        for (int i = 0; i < members; ++i) {
            const path_point2 p{static_cast<float>(i / columns) * 18.0f,
                                static_cast<float>(i % columns) * 18.0f};
            points.push_back(p);
            positions.push_back(
                {2000.0f - p.x + uniform(-push, push), 2000.0f + p.y + uniform(-push, push), 0});
        }
        const path_point2 facing{std::cos(turn), std::sin(turn)};
        const path_location destination{2000.0f + way * facing.x, 2000.0f + way * facing.y, 0};
        for (const size_t lanes : laneWidths) {
            SCOPED_TRACE(::testing::Message() << lanes << " lanes");
            const lane_limit limit(lanes);
            slot_case s(points, positions, facing);
            s.assign(destination);
            EXPECT_EQ(s.slots(), reference_slots(s, facing, destination));
            for (const formation_member& m : s.members)
                EXPECT_EQ(m.distance, distance(m.slot, m.position));
        }
    }
}

// Groups longer than a row of up to 64 members, standing anywhere, with points anywhere: the slots
// end up far from their holders' numbers, and the sixteen-lane tests work out each member's walks to
// slots held anywhere.
TEST(FormationSlots, LargeScatteredGroupsMatchFullPasses) {
    std::mt19937 random(71);
    const auto uniform = [&](float low, float high) { return uniform_in(random, low, high); };
    for (const int n : {65, 80, 131}) {
        std::vector<path_point2> points;
        std::vector<path_location> positions;
        for (int i = 0; i < n; ++i) {
            points.push_back({uniform(-100.0f, 100.0f), uniform(-100.0f, 100.0f)});
            positions.push_back({uniform(0.0f, 1000.0f), uniform(0.0f, 1000.0f), 0});
        }
        for (const size_t lanes : laneWidths) {
            SCOPED_TRACE(::testing::Message() << n << " members, " << lanes << " lanes");
            const lane_limit limit(lanes);
            slot_case s(points, positions, {0.6f, 0.8f});
            s.assign({500, 500, 0});
            EXPECT_EQ(s.slots(), reference_slots(s, {0.6f, 0.8f}, {500, 500, 0}));
        }
    }
}

// Every walk of the table is the plain float square root of the squares, sixteen, eight or four slots
// at a time, for tables of any size (rows that end inside a group) and positions near and far.
TEST(FormationSlots, TheWalkTableHoldsThePlainWalksEitherWay) {
    struct Case {
        const char* name;
        float spread;
        float offset;
    };
    const Case cases[] = {{"near, fractional", 3.7f, 0.0f},
                          {"map-wide", 9000.0f, 0.0f},
                          {"far from the origin", 50.0f, 1.0e6f}};
    std::mt19937 random(1601);
    const auto uniform = [&](float low, float high) { return uniform_in(random, low, high); };
    for (const size_t lanes : laneWidths)
        for (const Case& c : cases)
            for (const size_t n : {size_t{1}, size_t{5}, size_t{8}, size_t{13}, size_t{40}, size_t{70}}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << n << " members, " << lanes << " lanes");
                const lane_limit limit(lanes);
                slot_walk_table table;
                table.reset(n);
                std::vector<float> expected(n);
                for (size_t i = 0; i < n; ++i) {
                    const float px = c.offset + uniform(-c.spread, c.spread),
                                py = uniform(-c.spread, c.spread);
                    const float sx = c.offset + uniform(-c.spread, c.spread),
                                sy = uniform(-c.spread, c.spread);
                    table.set_member(i, px, py, sx, sy);
                    const float dx = sx - px, dy = sy - py;
                    expected[i] = std::sqrt(dx * dx + dy * dy);
                }
                table.fill();
                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ(table.walk(i), expected[i]) << "member " << i;
            }
}

} // namespace
