// Plain teleports in a running scenario. A teleport waypoint of no garrisoning unit on a creature's
// path puts it at the far end in the step that reaches it, with a path searched on from there; a
// script's TeleportToPosition moves it at once and stops it. Either way it is filed in the far
// end's cell and no other, its render twin starts the next movement there (no slide across the
// map), and its path, destination and action say where it goes from there.
#include "creature_scenario_fixture.h"

#include "creatures/creature_script.h"
#include "map/g_creature_dest.h"
#include "map/g_map_cell.h"
#include "objects/map_object_script_members.h"
#include "raster/g_mesh.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/static_model_script.h"

#include <algorithm>

namespace {

namespace A = GCreatureActionType;

class CreatureTeleportTest : public test::CreatureScenarioFixture {
protected:
    void SetUp() override {
        CreatureScenarioFixture::SetUp();
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        LuaSetUp_Creature(state);
        soldiers.WalkSpeed = 40.0f;
    }
    // A creature with a mesh (so it is drawn) walking by order along the path to its last waypoint.
    GUnitCreature& Walker(std::vector<path_waypoint> path) {
        GUnitCreature& c = Make(900, 1000);
        c.CurMesh = &body;
        const path_waypoint& last = path.back();
        c.Destination().SetLocation(*map, {last.x, last.y, last.level}, c);
        c.Path = std::move(path);
        c.SetAction(A::Walk, {last.x, last.y, last.level});
        c.Flags |= GCreatureFlags::Ordered;
        return c;
    }
    static bool FiledIn(const GMapCell& cell, const GMapObjectBase& c) {
        for (const GMapCellPlayerLists& lists : cell.players)
            for (const GMapObjectBase* o = lists.creatures.head; o; o = o->NextInCell)
                if (o == &c) return true;
        return false;
    }
    // Filed in the cell under the point, and in none of the others given.
    void ExpectFiledOnlyAt(GUnitCreature& c, float px, float py, std::initializer_list<GMapCell*> others) {
        GMapCell& cell = map->CellAt(px, py);
        EXPECT_EQ(c.CurrentCell, &cell);
        EXPECT_TRUE(FiledIn(cell, c));
        for (GMapCell* other : others)
            if (other != &cell) EXPECT_FALSE(FiledIn(*other, c));
        EXPECT_EQ(c.Destination().cell, &map->CellAt(c.Destination().x, c.Destination().y));
    }
    // The render step the last step wrote.
    const GCreatureRenderStep& LastRenderStep(const GUnitCreature& c) {
        return c.RenderSteps[scenario->Step().WriteIndex() & 1];
    }

    GMesh body{1, "body"};
};

TEST_F(CreatureTeleportTest, ATeleportWaypointPutsTheWalkerAtTheFarEndAndItWalksOnFromThere) {
    const GMapLocation goal{2104, 2000, 0};
    GUnitCreature& c = Walker({{902, 1000, 0}, {2000, 2000, 0, path_step_teleport, 0, 5}, {2104, 2000, 0}});
    GMapCell* nearCell = &map->CellAt(900, 1000);
    ASSERT_NE(nearCell, &map->CellAt(2000, 2000));

    // Ten units a step: 2 to the near end, then the jump, then 8 on from the far end.
    RunStep();
    EXPECT_EQ(c.x, 2000.0f);
    EXPECT_EQ(c.y, 2000.0f);
    EXPECT_EQ(c.MapLevel, 0);
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{2008, 2000}));
    ExpectFiledOnlyAt(c, 2000, 2000, {nearCell});
    const GCreatureRenderStep& step = LastRenderStep(c);
    EXPECT_TRUE(step.shown);
    EXPECT_EQ(step.from[0], 2000.0f);
    EXPECT_EQ(step.from[1], 2000.0f);
    EXPECT_EQ(step.to[0], 2008.0f);
    // What is left of the path after the jump already ends at the destination, so it is kept: the
    // one waypoint on, carrying the teleport's wait; the order stands.
    ASSERT_EQ(c.Path.size(), 1u);
    EXPECT_EQ(c.Path[0].kind, path_step_walk);
    EXPECT_EQ(c.Path[0].x, goal.x);
    EXPECT_EQ(c.Path[0].y, goal.y);
    EXPECT_EQ(c.Path[0].teleporter_time, 5);
    EXPECT_EQ(c.Destination().x, goal.x);
    EXPECT_EQ(c.Action.Type(), A::Walk);
    EXPECT_NE(c.Flags & GCreatureFlags::Ordered, 0u);

    for (int more = 0; more < 20 && c.Action.Type() != A::Idle; ++more)
        RunStep();
    EXPECT_EQ(c.Action.Type(), A::Idle);
    EXPECT_EQ(c.x, goal.x);
    EXPECT_EQ(c.y, goal.y);
    EXPECT_TRUE(c.Path.empty());
    ExpectFiledOnlyAt(c, goal.x, goal.y, {nearCell});
}

TEST_F(CreatureTeleportTest, AJumpWhosePathLeadsElsewhereSearchesOnFromTheFarEnd) {
    GUnitCreature& c = Walker({{902, 1000, 0}, {2000, 2000, 0, path_step_teleport, 0, 5}, {2104, 2000, 0}});
    // The destination was moved since the path was made.
    c.Destination().SetLocation(*map, {2200, 2160, 0}, c);
    RunStep();
    EXPECT_EQ(c.x, 2000.0f);
    EXPECT_EQ(c.y, 2000.0f);
    ExpectFiledOnlyAt(c, 2000, 2000, {&map->CellAt(900, 1000)});
    // A new path from the far end, searched on the path map, to the destination.
    ASSERT_FALSE(c.Path.empty());
    EXPECT_EQ(c.Path.back().x, 2200.0f);
    EXPECT_EQ(c.Path.back().y, 2160.0f);
    EXPECT_TRUE(std::none_of(c.Path.begin(), c.Path.end(), [](const path_waypoint& w) {
        return w.kind == path_step_teleport || w.teleporter_time != 0;
    }));
    EXPECT_GT(c.PositionEnd[0], 2000.0f);
    EXPECT_GT(c.PositionEnd[1], 2000.0f);
}

TEST_F(CreatureTeleportTest, AScriptTeleportMovesTheCreatureAtOnceAndStopsIt) {
    const struct {
        const char* call;
        float x, y;
    } cases[] = {
        {"C:TeleportToPosition(2000.5, 2100)", 2000.5f, 2100},
        {"C:TeleportToPosition(2000.5, 2100, nil)", 2000.5f, 2100},
        // Clamped into the map.
        {"C:TeleportToPosition(5000, -20)", 3071, 0},
        // Another level than 0 or 1 moves nothing, but still stops the creature.
        {"C:TeleportToPosition(2000, 2000, 4)", 950, 1000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        GUnitCreature& c = Walker({{1400, 1000, 0}});
        GMapCell* nearCell = &map->CellAt(900, 1000);
        RunStep();
        ASSERT_EQ(c.x, 900.0f);
        RunStep();
        ASSERT_EQ(c.x, 910.0f);
        // Where the running step's move would have ended.
        c.SetPositionEnd(950, 1000);
        c.PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("C")), state.ValueAt(-1));
        state.SetTopIndex(0);
        ASSERT_TRUE(Run(k.call)) << LastError();
        EXPECT_EQ(c.x, k.x == 950 ? 910.0f : k.x);
        EXPECT_EQ(c.y, k.y);
        EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{c.x, c.y}));
        EXPECT_EQ(c.Action.Type(), A::Idle);
        EXPECT_TRUE(c.Path.empty());
        EXPECT_EQ(c.Flags & GCreatureFlags::Ordered, 0u);
        EXPECT_EQ(c.Destination().x, c.x);
        EXPECT_EQ(c.Destination().y, c.y);
        ExpectFiledOnlyAt(c, c.x, c.y, {nearCell});

        // The next step's movement starts and stays where it was put.
        const float x = c.x;
        RunStep();
        EXPECT_EQ(c.x, x);
        const GCreatureRenderStep& step = LastRenderStep(c);
        EXPECT_TRUE(step.shown);
        EXPECT_EQ(step.from[0], x);
        EXPECT_EQ(step.to[0], x);
        EXPECT_EQ(step.to[1], k.y);
        ExpectFiledOnlyAt(c, x, k.y, {nearCell});
        map->DeleteObject(&c);
    }
}

// A destruction handler that moves the creature away must not leave it filed in the far cell once
// it is freed: the next creature searching there would read it.
TEST_F(CreatureTeleportTest, ACreatureThatTeleportsInItsDestructionHandlerIsFiledNowhere) {
    // The main state takes assignments only to globals that exist.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("Flee")), LuaValue::Number(0));
    ASSERT_TRUE(Run("function Flee(self) self:TeleportToPosition(2000, 2000) end")) << LastError();
    state.GetGlobal("Flee");
    soldiers.OnDestruction = state.MakeRef(-1);
    state.SetTopIndex(0);
    GUnitCreature& doomed = Make(900, 1000);
    map->DeleteObject(&doomed);

    const GMapCell& far = map->CellAt(2000, 2000);
    for (const GMapCellPlayerLists& lists : far.players)
        EXPECT_EQ(lists.creatures.head, nullptr);
    // A neighbour walking there searches the cell's creatures.
    GUnitCreature& walker = Walker({{1990, 2000, 0}, {2010, 2000, 0}});
    RunStep();
    RunStep();
    map->DeleteObject(&walker);
}

} // namespace
