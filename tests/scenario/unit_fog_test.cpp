// Units in the fog of war: the scenario answers the units' fog question from the map's fog bits, so a
// creature in unrevealed ground is hidden while the fog is on.
#include "creature_scenario_fixture.h"

namespace {

using UnitFogTest = test::CreatureScenarioFixture;

TEST_F(UnitFogTest, ACreatureInUnrevealedGroundIsHiddenOnlyWhileTheFogIsOn) {
    // Player 5 has no view here, and nothing has been revealed yet.
    GUnitCreature& stranger = Make(1500, 1500, 5);
    scenario->SetFogOfWarEnabled(true);
    EXPECT_TRUE(stranger.IsHiddenByFog());
    scenario->SetFogOfWarEnabled(false);
    EXPECT_FALSE(stranger.IsHiddenByFog());
}

} // namespace
