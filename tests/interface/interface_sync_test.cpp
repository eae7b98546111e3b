// The once-per-step synchronisation beside a running scenario: the mirrored InterfaceData, the
// script time limit, the hand-over of commands, the cinematic events and the view-group requests.
#include "interface_scene_fixture.h"

#include "base/engine_settings.h"
#include "gui/gui_script_types.h"
#include "interface/g_interface_requests.h"
#include "map/g_ai_map.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "scenario/g_player.h"

namespace {

// Calls SyncInterfaceData step by step and checks what passes between the main Lua state, the
// interface state, the local player and the view. Step builds the input of one synchronisation, a
// test may change its fields, and Sync passes it on with the fixture's request box. RunMain writes
// on the game's side and Run on the interface's side, while Mirrored reads the interface's copy of
// InterfaceData.
class InterfaceSyncTest : public test::InterfaceSceneFixture {
protected:
    void SetUp() override {
        InterfaceSceneFixture::SetUp();
        // The time limit test expects this value once the start phase is over.
        engine_settings->scriptExecutionTimeLimit = 5000;
        // The name is entered straight into the globals, so it exists before a script assigns to
        // it; false leaves no table to mirror until a test supplies one.
        mainState.Globals().Set(LuaValue::String(mainState.global->NewStringFromText("InterfaceData")),
                                LuaValue::Boolean(false));
        ASSERT_TRUE(Run("DeclareGlobal('Log', '') DeclareGlobal('Count', 0)")) << LastError();
    }
    // The default count lies past the start phase, which ends with step 20. A null player holds
    // back the commands and the resources event.
    GInterfaceStep Step(uint32_t count = 30, bool withPlayer = true) {
        GInterfaceStep step;
        step.stepCount = count;
        step.player = withPlayer ? scenario->LocalGPlayer() : nullptr;
        step.mainState = &mainState;
        return step;
    }
    void Sync(const GInterfaceStep& step) { ui->SyncInterfaceData(step, box); }
    void Sync() { Sync(Step()); }
    bool RunMain(const std::string& text) { return mainState.DoString(text.c_str(), "main") == 0; }
    LuaValue Mirrored(const char* key) {
        const LuaTable* mirror = ui->global->Table(Global("__InterfaceData").payload);
        return mirror->Get(LuaValue::String(ui->global->NewStringFromText(key)));
    }
    GAIMap& Map() { return *scenario->Maps().Current(); }

    GInterfaceRequests box;
};

TEST_F(InterfaceSyncTest, InterfaceDataIsMirroredByValueKindAndKeepsKeysThatLeft) {
    ASSERT_TRUE(RunMain("InterfaceData = {Gold = 5, Flags = {}, On = false, Name = 'Ann', [3] = 'third'}"));
    // The key is planted in the mirror first, so finding nil afterwards shows that the sync
    // removed it and did not merely skip the table value.
    ASSERT_TRUE(Run("__InterfaceData.Flags = 1"));
    Sync(Step(0, false));
    EXPECT_EQ(Mirrored("Gold").AsNumber(), 5.0f);
    EXPECT_TRUE(Mirrored("Flags").IsNil()) << "a table value removes the key";
    // The tag is checked as well, since a false value must arrive as a boolean and not as a
    // missing key.
    ASSERT_EQ(Mirrored("On").tag, LuaTagBoolean);
    EXPECT_FALSE(Mirrored("On").IsTrue());
    EXPECT_EQ(Text(Mirrored("Name")), "Ann");
    EXPECT_EQ(Text(Mirrored("3")), "third") << "number keys arrive as their text";

    // Assigning nil takes Gold out of the source table, so the sync no longer meets the key and
    // leaves the mirrored 5 alone.
    ASSERT_TRUE(RunMain("InterfaceData.Gold = nil; InterfaceData.Name = 'Bo'"));
    Sync();
    EXPECT_EQ(Mirrored("Gold").AsNumber(), 5.0f) << "a removed key keeps its last value";
    EXPECT_EQ(Text(Mirrored("Name")), "Bo");
}

TEST_F(InterfaceSyncTest, TheMainStatesTimeLimitIsTheStartLimitUpToStepTwenty) {
    const struct {
        uint32_t step;
        uint32_t limit;
    } cases[] = {{0, 180000}, {20, 180000}, {21, 5000}, {500, 5000}};
    for (const auto& row : cases) {
        // Reset for each row, so the value read afterwards was written by this sync and is not
        // left from the row before.
        mainState.executionTimeLimit = 1;
        Sync(Step(row.step));
        EXPECT_EQ(mainState.executionTimeLimit, row.limit) << "step " << row.step;
    }
}

TEST_F(InterfaceSyncTest, CommandsGoToTheLocalPlayerInOrderOrToTheMatch) {
    GPlayer& player = *scenario->LocalGPlayer();
    ui->pendingCommands.push_back(GInputEvent(GInputEventKind::Pause));
    ui->pendingCommands.push_back(GInputEvent(GInputEventKind::Unpause));
    Sync(Step(5, false));
    EXPECT_EQ(ui->pendingCommands.size(), 2u) << "without a local player they wait";
    EXPECT_TRUE(player.inputQueue.empty());

    Sync();
    ASSERT_EQ(player.inputQueue.size(), 2u);
    EXPECT_EQ(player.inputQueue[0].kind, GInputEventKind::Pause);
    EXPECT_EQ(player.inputQueue[1].kind, GInputEventKind::Unpause);
    EXPECT_TRUE(ui->pendingCommands.empty());

    player.inputQueue.clear();
    // With inMatch set the commands go to hooks->submitted in place of the player's queue. The
    // pending list is emptied on both routes, so no command is sent twice.
    hooks->inMatch = true;
    ui->pendingCommands.push_back(GInputEvent(GInputEventKind::SetStance));
    Sync();
    EXPECT_TRUE(player.inputQueue.empty()) << "in a match the local queue receives nothing here";
    ASSERT_EQ(hooks->submitted.size(), 1u);
    EXPECT_EQ(hooks->submitted[0].kind, GInputEventKind::SetStance);
    EXPECT_TRUE(ui->pendingCommands.empty());
}

TEST_F(InterfaceSyncTest, CinematicEventsFollowChangesOfTheFlag) {
    ASSERT_TRUE(Run("CallBack.OnBeginCinematic = function() Log = Log .. 'begin ' end "
                    "CallBack.OnEndCinematic = function() Log = Log .. 'end ' end"));
    // The flag counts as false before the first step, so the first true already raises the begin
    // event. Five steps hold three changes, and the repeats raise nothing.
    for (bool flag : {true, true, false, false, true}) {
        GInterfaceStep step = Step();
        step.cinematic = flag;
        Sync(step);
    }
    EXPECT_EQ(GlobalText("Log"), "begin end begin ");
}

TEST_F(InterfaceSyncTest, TheResourcesEventIsRaisedEveryStepWithAPlayer) {
    GPlayer& player = *scenario->LocalGPlayer();
    player.population = 7;
    player.populationCap = 20;
    ASSERT_TRUE(Run("CallBack.OnResourcesChanged = function(r, p, cap) "
                    "Log = Log .. (r and 'table' or 'none') .. p .. '/' .. cap .. ' ' end"));
    // The middle step has no player and logs nothing. The third logs the same numbers as the
    // first, so the event does not depend on a change.
    Sync();
    Sync(Step(3, false));
    Sync();
    EXPECT_EQ(GlobalText("Log"), "table7/20 table7/20 ") << LastError();
}

TEST_F(InterfaceSyncTest, OnlyGroupRequestsBelowThirtyMoveTheViewCentre) {
    GMapViewState& view = Map().ViewState;
    // The rows sit at the edges of the range: -1 and 30 are ignored and 29 counts. In {3, 40} the
    // valid request works in spite of the other.
    const struct {
        std::vector<int32_t> requests;
        bool moves;
    } cases[] = {{{40}, false}, {{-1}, false}, {{30}, false}, {{3, 40}, true}, {{29}, true}};
    for (const auto& row : cases) {
        // Starting at the maximum corner makes a move visible, because an empty group sends the
        // target to the minimum one. The flag is cleared after CentreOn, so only Sync can set it.
        view.CentreOn(view.boundsMaxX, view.boundsMaxY);
        view.targetChanged = 0;
        ui->viewGroupRequests.insert(row.requests.begin(), row.requests.end());
        Sync();
        // Ignored requests are dropped too, so they are not tried again in the next step.
        EXPECT_TRUE(ui->viewGroupRequests.empty());
        // An empty group's average is (0, 0), which the bounds clamp to their minimum.
        EXPECT_EQ(view.targetChanged != 0, row.moves) << row.requests.front();
        EXPECT_EQ(view.targetX, row.moves ? view.boundsMinX : view.boundsMaxX) << row.requests.front();
    }
}

TEST_F(InterfaceSyncTest, ANewMiniMapBaseRaisesItsEventOnce) {
    ASSERT_TRUE(Run(
        "DeclareGlobal('Base', 0) Count = 0 CallBack.OnSetMiniMapBase = function() Count = Count + 1 end"));
    GTexture& texture = *Raster().textureManager.GetColorTexture("Mini", 0xFF00FF00);
    // The texture may already have uses, so the later checks compare with this count.
    const uint32_t uses = texture.useCount;
    GInterfaceStep step = Step();
    step.minimap = &texture;
    Sync(step);
    Sync(step);
    EXPECT_EQ(Global("Count").AsNumber(), 1.0f);
    EXPECT_EQ(texture.useCount, uses + 1) << "the interface holds one use";
    ASSERT_TRUE(Run("Base = Interface:GetMiniMapBaseTexture()")) << LastError();
    EXPECT_EQ(Global("Base").tag, gui_class_tags.texture);
    EXPECT_EQ(texture.useCount, uses + 1) << "a GUITexture value holds no use";
    // A null base is a change as well: it raises the event again, gives back the use, and the
    // getter then returns nil.
    step.minimap = nullptr;
    Sync(step);
    EXPECT_EQ(Global("Count").AsNumber(), 2.0f);
    EXPECT_EQ(texture.useCount, uses);
    ASSERT_TRUE(Run("Base = Interface:GetMiniMapBaseTexture()"));
    EXPECT_TRUE(Global("Base").IsNil());
}

} // namespace
