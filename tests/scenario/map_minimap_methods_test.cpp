// The Map methods that remove minimap flares and add timed revealers.
#include "map_script_fixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using test::MapScriptTest;

// The names come in the container's own iteration order, and the test compares them as an ordered
// list.
std::vector<std::string> FlareNames(const GAIMap& map) {
    std::vector<std::string> names;
    for (const auto& [name, flare] : map.MinimapMarks().MinimapFlares())
        names.push_back(name);
    return names;
}

TEST_F(MapScriptTest, FlaresAreRemovedByNameOrAllAtOnce) {
    ASSERT_TRUE(Run("CurMap:AddMinimapFlare('a', 1, 10, 10, 4, 1, 0, 0, nil)\n"
                    "CurMap:AddMinimapFlare('b', -1, -10, 10, 4, 1, 0, 0, nil)\n"
                    "CurMap:AddMinimapFlare('c', 2, 10, 10, 4, 1, 0, 0, nil)"))
        << LastError();
    // The negative numbers given for b are not kept as they are: its x is stored as 0.
    EXPECT_EQ(map->MinimapMarks().MinimapFlares().at("b").x, 0.0f);
    // Removing a name that is not there is no error and leaves the other flares in place.
    ASSERT_TRUE(Run("CurMap:RemoveMinimapFlare('b') CurMap:RemoveMinimapFlare('missing')")) << LastError();
    EXPECT_EQ(FlareNames(*map), (std::vector<std::string>{"a", "c"}));
    ASSERT_TRUE(Run("CurMap:ClearMinimapFlares()"));
    EXPECT_TRUE(map->MinimapMarks().MinimapFlares().empty());
    // A missing name, a table in its place and a surplus argument all raise an error.
    EXPECT_FALSE(Run("CurMap:RemoveMinimapFlare()"));
    EXPECT_FALSE(Run("CurMap:RemoveMinimapFlare({})"));
    EXPECT_FALSE(Run("CurMap:ClearMinimapFlares(1)"));
    EXPECT_FALSE(Run("CurMap.MinimapMarks().ClearMinimapFlares()"));
}

// Seconds turn into steps of a quarter second: 10 gives 40, and 2.4 gives 9.6, which is stored as
// 10. A time too long for the counter stops at INT32_MAX, a negative radius becomes 0, and a time
// of 0 still adds an entry.
TEST_F(MapScriptTest, RevealersCountQuarterSecondsAndNeedAPlayer) {
    const struct {
        const char* call;
        int32_t player;
        float radius;
        int32_t steps;
    } cases[] = {{"CurMap:AddTimedMapRevealer(1, 100, 200, 300, 10)", 1, 300, 40},
                 {"CurMap:AddTimedMapRevealer(2, 100, 200, -5, 2.4)", 2, 0, 10},
                 {"CurMap:AddTimedMapRevealer(3, 100, 200, 50, 0)", 3, 50, 0},
                 {"CurMap:AddTimedMapRevealer(1, 100, 200, 50, 1e30)", 1, 50, INT32_MAX}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call << ": " << LastError();
        const GTimedRevealer& added = map->MinimapMarks().TimedRevealers().back();
        EXPECT_EQ(added.player, c.player) << c.call;
        EXPECT_EQ(added.radius, c.radius) << c.call;
        EXPECT_EQ(added.stepsLeft, c.steps) << c.call;
        EXPECT_EQ(added.x, 100.0f) << c.call;
    }
    // No player: nothing is added; a bad argument changes nothing either.
    const size_t count = map->MinimapMarks().TimedRevealers().size();
    // The player -1 is accepted without an error, while 9 raises one; both leave the list as it
    // was.
    ASSERT_TRUE(Run("CurMap:AddTimedMapRevealer(-1, 1, 2, 3, 4)")) << LastError();
    EXPECT_FALSE(Run("CurMap:AddTimedMapRevealer(1, 1, 2, 3, 'x')"));
    EXPECT_FALSE(Run("CurMap:AddTimedMapRevealer(9, 1, 2, 3, 4)"));
    EXPECT_EQ(map->MinimapMarks().TimedRevealers().size(), count);
}

} // namespace
