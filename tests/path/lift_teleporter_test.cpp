// Tests of lifts and teleporters: direction, mask tests and the full pass test.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A plain function has nowhere to keep state between calls, so recording_room_test keeps it in the
// shared roomCalls. Tests that use it start with roomCalls = {}, which zeroes the record of
// earlier tests and puts answer back to true.
struct room_calls {
    int count = 0;
    uint32_t owner = 0;
    int32_t flag = 0;
    bool answer = true;
};
room_calls roomCalls;

bool recording_room_test(uint32_t owner, int32_t flag) {
    ++roomCalls.count;
    roomCalls.owner = owner;
    roomCalls.flag = flag;
    return roomCalls.answer;
}

// Each mask is split into a low and a high half of 32 bits. The own halves belong to the passage,
// the unit halves to whoever wants through.
struct mask_case {
    uint32_t own_low, own_high, unit_low, unit_high;
    bool passes;
};

} // namespace

class PassageMasks : public ::testing::TestWithParam<mask_case> {};

// One set of masks goes through both a lift and a teleporter, so the two classes must agree on
// every case.
TEST_P(PassageMasks, EveryBitOfTheUnitMustBeInThePassage) {
    const mask_case& c = GetParam();
    const cpath_lift lift({0, 0}, {1, 0}, c.own_low, c.own_high);
    const cpath_teleporter teleporter(7, {1, 1, 0}, {5, 5, 1}, c.own_low, c.own_high, 0);
    EXPECT_EQ(lift.can_pass_masks(c.unit_low, c.unit_high), c.passes);
    EXPECT_EQ(teleporter.can_pass_masks(c.unit_low, c.unit_high), c.passes);
}

// Both halves must fit. Unit 0x101, 0x2 passes 0x1ff, 0x3, but 0x100 is missing from 0x0ff and
// fails even where the high half fits. In the sixth case only the high half fails, as 0x2 is not
// in 0x1. A unit without bits passes even a passage without bits.
INSTANTIATE_TEST_SUITE_P(Cases, PassageMasks,
                         ::testing::Values(mask_case{0, 0, 0, 0, true}, mask_case{0x1ff, 0x3, 0, 0, true},
                                           mask_case{0x1ff, 0x3, 0x101, 0x2, true},
                                           mask_case{0x0ff, 0x3, 0x100, 0x0, false},
                                           mask_case{0x0ff, 0x3, 0x100, 0x3, false},
                                           mask_case{0xffffffff, 0x1, 0x1, 0x2, false},
                                           mask_case{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, true}));

TEST(Lift, FullPassTestIgnoresRoomTestAndFlag) {
    roomCalls = {};
    // A room test that refuses would turn the first expectation false if the lift listened to it;
    // the count of 0 at the end shows that it is not even called.
    roomCalls.answer = false;
    const cpath_lift lift({0, 0}, {0, 3}, 0x3, 0);
    EXPECT_TRUE(lift.can_pass(0x1, 0, recording_room_test, 1));
    EXPECT_TRUE(lift.can_pass(0x1, 0, nullptr, 0));
    EXPECT_FALSE(lift.can_pass(0x4, 0, recording_room_test, 0));
    EXPECT_EQ(roomCalls.count, 0);
}

TEST(Lift, DirectionIsTheUnitVectorFromAToB) {
    const cpath_lift lift({1, 1}, {4, 5}, 0, 0);
    // From (1, 1) to (4, 5) is (3, 4), of length 5, which gives 3/5 and 4/5.
    EXPECT_FLOAT_EQ(lift.direction().x, 0.6f);
    EXPECT_FLOAT_EQ(lift.direction().y, 0.8f);
}

TEST(Lift, CoincidentOrNonFinitePointsGetAFixedDirection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first lift has length 0 and the second a NaN length, so neither can be divided out to a
    // unit vector; both fall back to exactly (1, 0).
    for (const cpath_lift& lift : {cpath_lift({2, 2}, {2, 2}, 0, 0), cpath_lift({nan, 0}, {1, 1}, 0, 0)}) {
        EXPECT_EQ(lift.direction().x, 1.0f);
        EXPECT_EQ(lift.direction().y, 0.0f);
    }
}

TEST(Teleporter, FullPassTestAsksTheRoomTestOnlyWhenTheMasksFit) {
    const cpath_teleporter teleporter(42, {1, 2, 0}, {9, 9, 1}, 0x1, 0, 12);
    EXPECT_EQ(teleporter.clearance(), 4);
    EXPECT_EQ(teleporter.time_value(), 12);
    roomCalls = {};
    // 0x2 is not in the passage's 0x1, so the masks alone decide and the count stays 0.
    EXPECT_FALSE(teleporter.can_pass(0x2, 0, recording_room_test, 0));
    EXPECT_EQ(roomCalls.count, 0);
    roomCalls.answer = true;
    EXPECT_TRUE(teleporter.can_pass(0x1, 0, recording_room_test, 1));
    EXPECT_EQ(roomCalls.count, 1);
    // The room test is given the teleporter's first constructor argument as owner and the last
    // argument of can_pass as flag.
    EXPECT_EQ(roomCalls.owner, 42u);
    EXPECT_EQ(roomCalls.flag, 1);
    roomCalls.answer = false;
    // An empty unit mask fits, so this refusal can only come from the room test's answer.
    EXPECT_FALSE(teleporter.can_pass(0, 0, recording_room_test, 0));
    // Without a room test no garrison can be asked, so nobody passes; the mask test alone still passes.
    EXPECT_FALSE(teleporter.can_pass(0, 0, nullptr, 0));
    EXPECT_TRUE(teleporter.can_pass_masks(0, 0));
}
