// Saved games restore a creature by running its save lines on a fresh creature of the same ID: the
// restore methods must give back the same state and the same step checksum.
#include "creature_script_fixture.h"

#include "creatures/creature_unit_services.h"
#include "map/g_creature_dest.h"
#include "map/g_map_searches.h"
#include "support/creature_searches.h"
#include "support/installed_service.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace creature_test {
namespace {

// The cases compare a creature with one rebuilt from its script lines, both through the saved text
// and through the checksum of an update step, then try the restore methods one by one with good
// and refused arguments, and last check that a restored end position is also seen by neighbour
// searches.
class CreatureRestoreTest : public CreatureScriptTest {
protected:
    std::string Lines(GUnitCreature& c) {
        std::ostringstream out;
        c.SaveCreatureScript(out, true);
        return out.str();
    }
    // The checksum starts from 0 on each call, so two results can be compared directly. The call
    // also advances the creature, so anything to be compared from before the step must be read
    // first.
    uint32_t Step(GUnitCreature& c) {
        uint32_t hash = 0;
        c.Update(0, {}, hash);
        return hash;
    }
};

TEST_F(CreatureRestoreTest, SaveLinesRebuildTheSameCreatureAndStep) {
    // Two weapons, as a creature made from a template of two weapons copies them.
    Pikeman().Weapons.resize(2);
    GUnitCreature& c = *creature;
    // The template's change does not reach a creature that already exists, so its own list is
    // resized as well.
    c.Weapons.resize(2);
    c.PositionEnd = {504.5f, 498.25f};
    c.Destination().SetLocation(*map, {620.5f, 500.0f, 0}, c);
    // The middle waypoint carries a teleporter owner and time, so that these survive the round
    // trip too and not just the places.
    c.Path = {
        {560.5f, 500.0f, 0, 0, 0, 0}, {590.0f, 500.0f, 0, 2, 0x01020304u, 12}, {620.5f, 500.0f, 0, 0, 0, 0}};
    // The bytes are saved lowest first: 0x0d, 0x0c, 0x0b, 0x0a gives the 13,12,11,10 looked for
    // below.
    c.FormationID = 0x0a0b0c0du;
    c.SetActionType(GCreatureActionType::Walk);
    c.Action.location = {620.5f, 500.0f, 0};
    c.PrevAction.SetType(GCreatureActionType::Attacking);
    c.PrevAction.location = {515.0f, 500.0f, 0};
    c.PrevAction.targetId = target->ID;
    c.WalkSpeed = 24.0f;
    // Scripts count weapons from 1, so index 1 is written as O.CurWeapon=2 and has to come back as
    // 1.
    c.CurWeapon = 1;
    c.Stance = GCombatStance::StandGround;
    c.Experience = 3;
    c.Weapons[1].Damage[Cold] = 9;
    c.Weapons[0].Range = 35.5f;
    // The ID and the lines are taken while the creature exists; c and creature may not be used
    // after the delete below.
    const uint32_t id = c.ID;
    const std::string saved = Lines(c);
    for (const char* line : {"O:SetPE(", "O:SetDest(", "O:SetPath(3,", "O:SetForID(13,12,11,10)",
                             "O:SetAction(", "O:SetPrevAction(", "O.CurWeapon=2"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    // Stepped only after the lines were saved, so they describe the state before the step, and the
    // second set the state after it.
    const uint32_t hash = Step(c);
    const std::string stepped = Lines(c);

    // Deleted before the new creature is made, because that one takes over the same ID.
    map->DeleteObject(creature);
    GUnitCreature& restored =
        *map->NewObject(state, &Pikeman(), id, {500, 500, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1)
             ->As<GUnitCreature>();
    SetGlobalObject("C", restored);
    // The saved lines address the creature as O, so a local of that name is put in front of them.
    ASSERT_TRUE(Run("local O = C\n" + saved)) << test::CapturedErrors::Last();
    // Saving the restored creature must give the same text, which covers each value the lines
    // carry, beyond the few checked one by one below.
    EXPECT_EQ(Lines(restored), saved);
    EXPECT_EQ(restored.CurWeapon, 1);
    EXPECT_EQ(restored.Path.size(), 3u);
    EXPECT_EQ(restored.Path[1].teleporter_owner, 0x01020304u);
    EXPECT_EQ(restored.Path[1].teleporter_time, 12);
    EXPECT_EQ(restored.PrevAction.targetId, target->ID);
    EXPECT_EQ(restored.Destination().x, 620.5f);
    // Compared last, as this step changes the state that the checks above read.
    EXPECT_EQ(Step(restored), hash);
    EXPECT_EQ(Lines(restored), stepped);
}

TEST_F(CreatureRestoreTest, RestoreMethodsStoreWhatTheyAreGiven) {
    const float width = map->WorldWidth();
    const struct {
        std::string statements;
        std::vector<std::array<float, 3>> path;
    } pathCases[] = {
        // Count 3 with skip 1 reads steps 2 and 3 from positions 6 to 15.
        {"C:SetPath(3, 1, {0, 1, 1, 0, nil, 2, 10, 11, 1, {1, 0, 0, 0, 8}, 0, 20, 21, 0, nil})",
         {{10, 11, 1}, {20, 21, 0}}},
        // A count beyond the table's steps is clamped to them.
        {"C:SetPath(1000000000, {0, 5, 6, 0, nil, 0, 7, 8, 0})", {{5, 6, 0}, {7, 8, 0}}},
        {"C:SetPath(-4, {0, 5, 6, 0, nil})", {}},
        {"C:SetPath(2, 5, {0, 5, 6, 0, nil, 0, 7, 8, 0})", {}},
    };
    for (const auto& c : pathCases) {
        // Filled with four waypoints first, so that an empty result proves the old path was
        // replaced and not just never there.
        creature->Path.assign(4, path_waypoint{});
        ASSERT_TRUE(Run(c.statements)) << c.statements << test::CapturedErrors::Last();
        std::vector<std::array<float, 3>> path;
        for (const path_waypoint& step : creature->Path)
            path.push_back({step.x, step.y, static_cast<float>(step.level)});
        EXPECT_EQ(path, c.path) << c.statements;
    }
    creature->Path.assign(2, path_waypoint{});
    // A negative skip is a script error, raised before the path is touched, unlike a negative
    // count, which gives an empty path.
    EXPECT_FALSE(ErrorOf("C:SetPath(1, -1, {0, 5, 6, 0})").empty());
    EXPECT_EQ(creature->Path.size(), 2u) << "a refused skip leaves the path";

    // The two later calls lie off the map, one below 0 and one exactly at its width, which is
    // already outside; both are ignored and (100, 200) stays.
    ASSERT_TRUE(Run("C:SetPE(100, 200) C:SetPE(-1, 5) C:SetPE(" + std::to_string(width) + ", 5)"));
    EXPECT_EQ(creature->PositionEnd, (std::array<float, 2>{100, 200}));
    ASSERT_TRUE(Run("C:SetDest(300, 310, 5)"));
    EXPECT_EQ(creature->Destination().x, 300.0f);
    // The level given was 5, but the marker holds 1.
    EXPECT_EQ(creature->Destination().walkLevel, 1);
    ASSERT_TRUE(Run("C:SetDest(-600, 310, 0)"));
    EXPECT_EQ(creature->Destination().x, 300.0f) << "a place off the grid leaves the marker";
    ASSERT_TRUE(Run("C:SetForID(1, 2, 3, 4) C:SetPrevAction(128, 1, 2, 1, 5, 0, 0, 0)"
                    " C:SetAction(2, 10, 20, 0, 1, 2, 0, 0)"));
    EXPECT_EQ(creature->FormationID, 0x04030201u);
    EXPECT_EQ(creature->Action.Type(), GCreatureActionType::Walk);
    EXPECT_EQ(creature->Action.location.x, 10.0f);
    // The target ID is also given in bytes, lowest first: 1 + 2 * 256 = 513.
    EXPECT_EQ(creature->Action.targetId, 513u);
    EXPECT_EQ(creature->PrevAction.Type(), GCreatureActionType::Attacking);
    EXPECT_EQ(creature->PrevAction.location.walkLevel, 1);
    EXPECT_EQ(creature->PrevAction.targetId, 5u);
    // The answers follow Action alone: PrevAction is Attacking, and the creature still does not
    // count as in combat.
    EXPECT_TRUE(Holds("", "C:IsMoving() and not C:IsRunning() and not C:IsIdle() and not C:IsInCombat()"));
}

TEST_F(CreatureRestoreTest, NeighbourSearchesFindARestoredCreatureWhereItIsGoing) {
    GUnitServicesForCreatures services;
    test::InstallService(unit_services, &services);
    auto make = [&](uint32_t id, float x, float y) -> GUnitCreature& {
        GUnitCreature& c =
            *map->NewObject(state, &Pikeman(), id, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1)->As<GUnitCreature>();
        c.Flags |= GMapObjectFlags::HasCollision;
        return c;
    };
    GUnitCreature& restored = make(41, 700, 700);
    GUnitCreature& asking = make(42, 300, 300);
    // Widens the box of their list over the places below, so the list is searched there.
    make(43, 830, 810);
    SetGlobalObject("C", restored);
    map->Update();
    // The search reaches from the point to a creature's edge, so a centre is found up to its
    // radius plus the 2 units given below.
    const float reach = restored.GetCollisionRadius() + 2.0f;
    // The IDs found within 2 units of a point.
    auto foundNear = [&](float x, float y) {
        std::vector<uint32_t> ids;
        test::NeighboursByDistance found;
        // The creature that asks stands far off at (300, 300), so it has no part in what is found
        // around the places.
        test::CollectNeighbours(*map, asking, x, y, 0, {}, nullptr, found, 2.0f);
        for (const auto& [d2, object] : found)
            ids.push_back(object->ID);
        return ids;
    };
    // The index is filed before the lines run, as in a game restored into a running map.
    const std::vector<uint32_t> justC{restored.ID}, none;
    // Shows that the index already holds the creature at its old place, without which the moves
    // below would prove nothing.
    ASSERT_EQ(foundNear(700, 700), justC);
    const struct {
        // A short move, two longer ones and a return to the start, so the creature is also found
        // again at a place it had left.
        float x, y;
    } places[] = {{703, 703}, {760, 720}, {790, 780}, {700, 700}};
    float lastX = 700, lastY = 700;
    for (const auto& place : places) {
        // SetPE changes only where the creature is going, and no map update follows, so the call
        // itself has to keep the search index current.
        ASSERT_TRUE(Run("C:SetPE(" + std::to_string(place.x) + ", " + std::to_string(place.y) + ")"));
        EXPECT_EQ(foundNear(place.x, place.y), justC) << "at " << place.x << "," << place.y;
        // After a short move the old place may still be within reach of the new one; (700, 700) to
        // (703, 703) is only about 4.2 units. The expected result is therefore worked out from the
        // distance.
        const bool apart = std::hypot(place.x - lastX, place.y - lastY) >= reach;
        EXPECT_EQ(foundNear(lastX, lastY), apart ? none : justC) << "left " << lastX << "," << lastY;
        lastX = place.x;
        lastY = place.y;
    }
    // The service is a local of this test, so it is taken out before it goes out of scope.
    test::InstallService(unit_services, nullptr);
}

} // namespace
} // namespace creature_test
