// The parts of the per-step synchronisation that read the local player's units: the generic
// synchroniser's links, its cache of compiled texts, the selection event and the view groups.
#include "../scenario/selection_fixture.h"

#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "interface_fixture.h"
#include "support/temp_folder.h"
#include "userdata/user_folder.h"

#include <climits>
#include <filesystem>

namespace {

// Runs the generic synchroniser and whole interface steps against two Archer units of player 1.
// Two script states take part: the link scripts run in the fixture's main state, while the
// selection callback and its Log live in the interface's own. SetUp plants known values in Calls,
// Unit and GroupNumber, which later show whether a script ran and whether the globals it was lent
// came back. The usual course of a test is to set the selection or the groups, run a step, then
// read the results.
class InterfaceUnitSyncTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        std::filesystem::create_directories("user");
        *user_folder = "user";
        for (const char* name : {"Calls", "Unit", "GroupNumber"})
            SetGlobal(name, LuaValue::Boolean(false));
        ASSERT_TRUE(Run("Calls = 0 Unit = 'kept' GroupNumber = 'kept too'"));
        archer = &Template("Archer");
        a = &Make(*archer, 1, 100, 100);
        b = &Make(*archer, 1, 300, 100);
        // The units' script values, for the scripts to tell which unit they were given.
        SetGlobal("First", LuaValue{LuaTagFirstClass + 40, a->ID});
        SetGlobal("Second", LuaValue{LuaTagFirstClass + 40, b->ID});
        hooks = std::make_shared<test::NamingHooks>();
        ui = std::make_unique<GInterface>("", "", hooks);
        ASSERT_TRUE(RunUi("DeclareGlobal('Log', '')"));
    }
    void TearDown() override {
        // The interface goes first, while the state, map and player that its steps were given
        // still exist.
        ui.reset();
        SelectionFixture::TearDown();
    }
    GPlayer& Local() { return Player(1); }
    void SetGlobal(const char* name, LuaValue value) {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
    }
    void Select(std::initializer_list<GUnitBI*> units) {
        // Replaces the selection instead of extending it, so an empty list deselects everything.
        // The order of the list is the order that links count in.
        Local().ClearSelection();
        for (GUnitBI* unit : units)
            Local().AddToSelection(Entry(*unit), false);
    }
    void Sync() {
        // Each call builds a new step, so what is remembered from one call to the next lives in
        // the interface, not here.
        GInterfaceStep step;
        step.stepCount = 40;
        step.player = &Local();
        step.mainState = &state;
        ui->SyncInterfaceData(step, box);
    }
    bool RunUi(const std::string& text) { return ui->DoString(text.c_str(), "ui") == 0; }
    LuaValue UiGlobal(const char* name) {
        // The name has to be a string made by the interface's own global state, since that state's
        // table is searched.
        return ui->Globals().Get(LuaValue::String(ui->global->NewStringFromText(name)));
    }

    test::ScopedTempFolder folder;
    GUnitBITemplate* archer = nullptr;
    GUnitBI* a = nullptr;
    GUnitBI* b = nullptr;
    GInterfaceRequests box;
    GenericChunkCache chunks;
    std::shared_ptr<test::NamingHooks> hooks;
    std::unique_ptr<GInterface> ui;
};

TEST_F(InterfaceUnitSyncTest, EachLinkRunsItsScriptOrGivesZeroWithoutRunningIt) {
    Select({a, b});
    const char* unitScript = "Calls = Calls + 1 return Unit == First and 1 or Unit == Second and 2 or 0";
    const char* groupScript = "Calls = Calls + 1 return GroupNumber";
    // Links 1 to 999 pick a selected unit counting from 1, and 1000 to 1999 pass link - 1000 as
    // GroupNumber, so 1005 gives 5. With two units selected, 3 and 999 find none. The runs column
    // is needed because link 1000 returns 0 although its script did run. The expected unit results
    // also rely on a and b having the IDs 1 and 2.
    const struct {
        int32_t link;
        const char* script;
        float result;
        bool runs;
    } cases[] = {
        {INT_MIN, unitScript, 0, false},
        {-1, unitScript, 0, false},
        {0, unitScript, 0, false}, // no focus entry
        {1, unitScript, static_cast<float>(a->ID), true},
        {2, unitScript, static_cast<float>(b->ID), true},
        {3, unitScript, 0, false},
        {999, unitScript, 0, false},
        {1000, groupScript, 0, true},
        {1005, groupScript, 5, true},
        {1999, groupScript, 999, true},
        {2000, groupScript, 0, false},
        {INT_MAX, groupScript, 0, false},
    };
    CGeneric_Syncronizer generic(state, Local(), chunks);
    for (const auto& row : cases) {
        const float callsBefore = Global("Calls");
        EXPECT_EQ(generic.Synchronize(row.link, row.script), row.result) << row.link;
        EXPECT_EQ(Global("Calls") - callsBefore, row.runs ? 1.0f : 0.0f) << row.link;
    }
    EXPECT_EQ(Text(Evaluate("Unit")), "kept") << "the global is put back";
    EXPECT_EQ(Text(Evaluate("GroupNumber")), "kept too");
}

// Only two of the four scripts count as errors: the one that raises and the one that does not
// compile. Returning a text or nothing gives zero silently.
TEST_F(InterfaceUnitSyncTest, ResultsThatAreNoNumberAndFailingScriptsGiveZero) {
    Select({a});
    CGeneric_Syncronizer generic(state, Local(), chunks);
    const size_t errors = engine_core->scriptErrors.size();
    for (const char* script : {"return 'text'", "return", "error('broken')", "return = ="})
        EXPECT_EQ(generic.Synchronize(1, script), 0.0f) << script;
    EXPECT_EQ(engine_core->scriptErrors.size(), errors + 2) << "the failures are reported";
    EXPECT_EQ(Text(Evaluate("Unit")), "kept");
}

TEST_F(InterfaceUnitSyncTest, EachScriptTextIsCompiledOnce) {
    Select({a, b});
    CGeneric_Syncronizer generic(state, Local(), chunks);
    // Six calls share one text and leave one cache entry, yet the result still follows the link:
    // the compiled code is kept, not its result.
    for (int step = 0; step < 3; ++step)
        for (int32_t link : {1, 2})
            EXPECT_EQ(generic.Synchronize(link, "return Unit == First and 1 or 2"), static_cast<float>(link));
    EXPECT_EQ(chunks.Size(), 1u);
    EXPECT_EQ(generic.Synchronize(1005, "return GroupNumber"), 5.0f);
    EXPECT_EQ(generic.Synchronize(1, "return 2"), 2.0f);
    EXPECT_EQ(chunks.Size(), 3u);
    // A text that does not compile is not kept, so its error is reported each time.
    const size_t errors = engine_core->scriptErrors.size();
    generic.Synchronize(1, "return = =");
    generic.Synchronize(1, "return = =");
    EXPECT_EQ(engine_core->scriptErrors.size(), errors + 2);
    EXPECT_EQ(chunks.Size(), 3u);
}

TEST_F(InterfaceUnitSyncTest, TheSelectionEventIsRaisedOnlyWhenTheSelectionChanged) {
    ASSERT_TRUE(RunUi("CallBack.OnSelectionChanged3 = function(t, many) "
                      "Log = Log .. t.Count .. (many and 'true' or 'false') .. ' ' end"));
    Sync();
    EXPECT_EQ(ui->global->String(UiGlobal("Log").payload)->Text(), std::string()) << "empty as at the start";
    Select({a, b});
    Sync();
    Sync();
    // Moving a selected unit counts as a change too. The three steps with both units selected
    // therefore log "2true" twice, and the repeated step before the move adds nothing.
    a->SetLocation(120, 100, 0);
    Sync();
    Select({});
    Sync();
    Sync();
    EXPECT_EQ(std::string(ui->global->String(UiGlobal("Log").payload)->Text()), "2true 2true 0false ");
}

TEST_F(InterfaceUnitSyncTest, TheLastGroupRequestBelowThirtyCentresTheView) {
    Local().AddToNumberedGroup(3, *a);
    Local().AddToNumberedGroup(3, *b);
    // The wanted view is worked out on a copy by the same CentreOn, at the middle of the group: x
    // = (100 + 300) / 2 = 200, y = 100.
    GMapViewState expected = map->ViewState;
    expected.CentreOn(200, 100);
    // Moves the real view away first, so that a step that does nothing cannot pass.
    map->ViewState.CentreOn(0, 0);
    // 40 is the later request but not below 30, so group 3 decides. Both are gone from the list
    // afterwards.
    ui->viewGroupRequests = {3, 40};
    Sync();
    EXPECT_EQ(map->ViewState.targetX, expected.targetX);
    EXPECT_EQ(map->ViewState.targetY, expected.targetY);
    EXPECT_TRUE(ui->viewGroupRequests.empty());
}

} // namespace
