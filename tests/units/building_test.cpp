// GUnitBuilding: the gestation queue's timing, the population hold, removal and fractions, completion
// handlers that reshape the queue, save and dump lines, the tally overlay and the gestation table.
#include "building_test_fixture.h"

#include "units/g_actioner_tally.h"

namespace unit_test {
namespace {

// Drives a building's gestation queue one step at a time and checks what the queue, the world and
// the scripts see. Orders enter through Queue or AddGestationEntry, GestationStep advances the
// front one, and a finished order runs the template's OnGestationFinished handler, which by
// default appends to the Lua global Done. The later tests read the same queue through its other
// outlets: save lines, dump lines, actioner tallies, interface tables and the sync value. Tables
// built on the Lua stack are stored in declared globals so that Holds can test them with Lua
// expressions.
TEST_F(BuildingTest, OrdersCompleteInQueueOrderRaisingTheirHandler) {
    Queue("A", 3);
    Queue("B", 2);
    std::vector<std::string> afterStep;
    for (int step = 0; step < 6; ++step) {
        building->GestationStep();
        afterStep.push_back(Done());
    }
    EXPECT_EQ(afterStep, (std::vector<std::string>{"", "", "Pikeman:A;", "Pikeman:A;", "Pikeman:A;Pikeman:B;",
                                                   "Pikeman:A;Pikeman:B;"}));
    EXPECT_TRUE(building->GestationQueue.empty());
    // Two queued, two completed.
    EXPECT_EQ(population.notes.size(), 4u);
}

// The limit is the total minus 8, but not below 0: 20 gives 12, and 5 gives 0 rather than an
// unsigned wrap. Room equal to the population value, 5 against 5, is enough.
TEST_F(BuildingTest, AnOrderWithoutPopulationRoomWaitsEightStepsBeforeItsEnd) {
    const struct {
        uint32_t total;
        uint32_t progress;
        int32_t popValue;
        int64_t room;
        int steps;
        uint32_t expected;
    } cases[] = {
        {20, 0, 5, 2, 30, 12},   // runs on to 8 steps before its end and stays there
        {20, 18, 5, 2, 1, 12},   // set back
        {5, 3, 5, 2, 1, 0},      // shorter than the hold: held at 0
        {20, 12, 5, 5, 1, 13},   // room enough
        {20, 0, 0, -5, 19, 19},  // a population value of 0 is never held
        {20, 0, -1, -5, 19, 19}, // nor a negative one, even over the cap
    };
    for (const auto& c : cases) {
        // An unfinished order stays at the front and would take the next row's steps, so each row
        // starts from an empty queue.
        building->GestationQueue.clear();
        pikeman->PopValue = c.popValue;
        population.room = c.room;
        Queue("A", c.total, c.progress);
        for (int step = 0; step < c.steps; ++step)
            building->GestationStep();
        // Ends the test if the order completed or vanished, because front() on an empty queue is
        // undefined.
        ASSERT_EQ(building->GestationQueue.size(), 1u) << c.total << "/" << c.progress;
        EXPECT_EQ(building->GestationQueue.front().progress, c.expected) << c.total << "/" << c.progress;
    }
    // When the room comes the held order completes 8 steps later.
    building->GestationQueue.clear();
    pikeman->PopValue = 5;
    population.room = 2;
    Queue("A", 20);
    // Twelve steps reach the hold at 12 and the other three change nothing. Without the hold the
    // order would finish inside the next loop.
    for (int step = 0; step < 15; ++step)
        building->GestationStep();
    population.room = 5;
    // From 12, seven steps lead to 19, one short of the total, so the handler has not run yet.
    for (int step = 0; step < 7; ++step)
        building->GestationStep();
    EXPECT_EQ(Done(), "");
    building->GestationStep();
    EXPECT_EQ(Done(), "Pikeman:A;");
}

TEST_F(BuildingTest, RemovalCountsAndFractionsGoByActionerName) {
    Queue("A", 4, 1);
    Queue("B", 10);
    Queue("A", 0);
    EXPECT_EQ(building->CountGestating("A"), 2);
    EXPECT_EQ(building->CountGestating("a"), 0);
    // 1 of 4 steps gives 0.25, and the second A with its total of 0 does not change that. A name
    // without an order reads as 1, the same as a finished one.
    EXPECT_FLOAT_EQ(building->GetGestationFraction("A"), 0.25f);
    EXPECT_FLOAT_EQ(building->GetGestationFraction("C"), 1.0f);
    EXPECT_TRUE(building->RemoveGestatingUnit("A"));
    // B is now last, so the A behind it was removed and the one already in progress at the front
    // was kept.
    EXPECT_EQ(building->GestationQueue.back().ActionerName, "B");
    EXPECT_TRUE(building->RemoveGestatingUnit("A"));
    EXPECT_FALSE(building->RemoveGestatingUnit("A"));
    ASSERT_EQ(building->GestationQueue.size(), 1u);
    // A total of 0 is complete, never NaN.
    building->GestationQueue.front().total = 0;
    EXPECT_FLOAT_EQ(building->GetGestationFraction("B"), 1.0f);
    // Without a template no entry is added, so the count stays 0.
    building->AddGestationEntry(nullptr, "C", 3, 0);
    EXPECT_EQ(building->CountGestating("C"), 0);
}

// The handler runs while the finished order is still queued, and it may remove or append entries
// before the step takes that order out. The step must not assume afterwards that the front entry
// is the finished one, or the second row would lose B as well.
TEST_F(BuildingTest, AHandlerThatReshapesTheQueueRemovesOnlyItsOwnOrder) {
    const struct {
        const char* handler;
        const char* seen;
        std::vector<std::string> left;
    } cases[] = {
        // It still sees its own order.
        {"C = b:GetGestatingCount(a) .. b:GetCurrentGestationTemplate()", "1Pikeman", {"B", "B2"}},
        // It removes its own order: nothing else goes.
        {"b:RemoveGestatingUnit(a) C = b:GetGestatingCount(a)", "0", {"B", "B2"}},
        // Orders it appends land behind the remaining ones.
        {"b:AddGU('Pikeman', 'N', 5, 0) C = b:GetGestatingCount('N')", "1", {"B", "B2", "N"}},
        // It removes another order.
        {"b:RemoveGestatingUnit('B2') C = b:GetGestatingCount('B2')", "0", {"B"}},
    };
    for (const auto& c : cases) {
        building->GestationQueue.clear();
        // Each row installs its own handler and empties C, so a handler that does not run cannot
        // pass on the previous row's value.
        ASSERT_TRUE(
            Run(std::string("C = '' T.OnGestationFinished = function(b, t, a) ") + c.handler + " end"));
        // A total of 1 finishes in the single step below, while the two orders of 9 stay
        // unfinished and show what else was removed.
        Queue("A", 1);
        Queue("B", 9);
        Queue("B2", 9);
        building->GestationStep();
        std::vector<std::string> left;
        for (const GGestationEntry& entry : building->GestationQueue)
            left.push_back(entry.ActionerName);
        EXPECT_EQ(left, c.left) << c.handler;
        // GetGlobal leaves the value on the Lua stack, and the text from ToString is valid while
        // it stays there, so the stack is cleared after the comparison.
        state.GetGlobal("C");
        EXPECT_STREQ(state.ToString(-1), c.seen) << c.handler;
        state.SetTopIndex(0);
    }
}

// The error empties the handler on the template, not just for this building. B has a total of 1
// too and is still queued afterwards, so one step completes no more than one order.
TEST_F(BuildingTest, AFailingHandlerIsDroppedAndItsOrderStillCompletes) {
    ASSERT_TRUE(Run("T.OnGestationFinished = function() error('boom') end"));
    Queue("A", 1);
    Queue("B", 1);
    building->GestationStep();
    EXPECT_TRUE(Barracks().OnGestationFinished.IsEmpty());
    ASSERT_EQ(building->GestationQueue.size(), 1u);
    EXPECT_EQ(building->GestationQueue.front().ActionerName, "B");
}

TEST_F(BuildingTest, SaveLinesKeepTheQueueOnlyInSavedGamesAndRunBack) {
    // Values equal to the defaults write no line, so a new building saves as empty text.
    EXPECT_EQ(SaveLines(*building, true), "");
    building->Level = 3;
    building->RallyPoint = {10.5f, 20.0f, 1};
    building->SpawnPoint = {5.0f, 6.0f};
    // The quote, the newline and the backslash would each break or alter a Lua string literal if
    // written unescaped.
    Queue("Say \"hi\"\nthen\\go", 7, 3);
    Queue("B", 9);
    EXPECT_EQ(SaveLines(*building, false), "O.Level=3\nO:SetRP(10.5,20,1)\nO:SetSP(5,6)\n");
    const std::string lines = SaveLines(*building, true);
    EXPECT_EQ(lines,
              "O.Level=3\nO:SetRP(10.5,20,1)\nO:SetSP(5,6)\n"
              "O:AddGU(\"Pikeman\",\"Say \\\"hi\\\"\\nthen\\\\go\",7,3)\nO:AddGU(\"Pikeman\",\"B\",9,0)\n");

    GUnitBuilding& copy = MakeBuilding(600, 600);
    // The saved lines address the building as O, so O has to name the copy before they run.
    SetGlobalObject("O", copy);
    ASSERT_TRUE(Run(lines)) << lines << test::CapturedErrors::Last();
    EXPECT_EQ(SaveLines(copy, true), lines);
    EXPECT_EQ(copy.GestationQueue.front().ActionerName, "Say \"hi\"\nthen\\go");

    // A spawn point that is not a number always differs from the template's.
    copy.SpawnPoint[0] = std::nanf("");
    EXPECT_NE(SaveLines(copy, false).find("O:SetSP(nan,6)"), std::string::npos) << SaveLines(copy, false);
}

TEST_F(BuildingTest, DumpLinesFollowTheBIs) {
    Queue("A", 7);
    building->RallyTargetID = 42;
    // Changed before fresh is made; fresh then dumps {1,2} without having its own point set.
    Barracks().SpawnPoint = {1.0f, 2.0f};
    GUnitBuilding& fresh = MakeBuilding(600, 600);
    fresh.RallyTargetID = 42;
    fresh.AddGestationEntry(pikeman.get(), "A", 7, 0);
    std::ostringstream out;
    fresh.DebugDump(out);
    // Dump lines end in \r\n, unlike the save lines with their \n. The comparison covers the end
    // of the text, so lines printed before TargetedCount may change freely.
    const std::string tail = "\tTargetedCount=0\r\n\tGestationList.size()=1\r\n\tGestationRate=1\r\n"
                             "\tRallyLocation={-1,-1,-1}\r\n\tRallyTargetID=42\r\n\tSpawnPoint={1,2}\r\n";
    // Guards the subtraction below: sizes are unsigned, so a shorter dump would wrap round and
    // substr would throw.
    ASSERT_GE(out.str().size(), tail.size());
    EXPECT_EQ(out.str().substr(out.str().size() - tail.size()), tail);
}

TEST_F(BuildingTest, TheTallyOverlayMarksShownActionersOnly) {
    GActionerTemplate& train = Barracks().AddActioner("Train");
    train.AddSubActioner("Pike");
    Barracks().AddActioner("Pike");
    // With all bits set no actioner is left out by the mask. Hidden is missing from the tally
    // because no actioner of that name was added.
    building->ActionerMasks.shown = ~0u;
    Queue("Pike", 4, 1);
    Queue("Pike", 4);
    Queue("Hidden", 4);
    GActionerTallyMap tally;
    building->CollectShownActioners(state, tally);
    ASSERT_EQ(tally.size(), 2u);
    // The sub-menu entry of Train comes after the top-level Pike and replaces it in the look-up.
    const GActionerTally& sub = tally["Train"].subMenu["Pike"];
    EXPECT_EQ(sub.gestatingCount, 2u);
    EXPECT_TRUE(sub.gestationActive);
    EXPECT_FLOAT_EQ(sub.gestationFraction, 0.25f);
    EXPECT_EQ(tally["Pike"].gestatingCount, 0u);
    EXPECT_EQ(tally.count("Hidden"), 0u);
}

TEST_F(BuildingTest, TalliesOfSeveralUnitsBuildTheActionerTables) {
    Declare({"G", "R"});
    Barracks().AddActioner("Pike").AddSubActioner("Long");
    Barracks().AddActioner("Hidden");
    GUnitBuilding& second = MakeBuilding(600, 600);
    // The results below put Pike at mask bit 1, Long at 2 and Hidden outside both masks: 1 shows
    // Pike alone, and 3 adds its sub-actioner.
    building->ActionerMasks.shown = 1u;
    second.ActionerMasks.shown = 3u;
    second.ActionerMasks.greyed = 3u;
    second.AddGestationEntry(pikeman.get(), "Long", 4, 1);
    GActionerTallyMap shown;
    building->CollectShownActioners(state, shown);
    second.CollectShownActioners(state, shown);
    // A plain soldier is collected as well and adds nothing: the map keeps one entry, and Pike's
    // on and off counts add up to 2, one for each building.
    map->NewObject(state, &soldier, 0, {700, 700, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1)
        ->As<GUnitBI>()
        ->CollectShownActioners(state, shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.at("Pike").onCount + shown.at("Pike").offCount, 2u);
    // Each build call leaves its table on top of the stack, where ValueAt(-1) picks it up for the
    // global. G lists the sub-actioners by number, R by name.
    BuildInterfaceTable(shown.at("Pike"), state, "Pike", ScriptClassTags.texture);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("G")), state.ValueAt(-1));
    BuildInterfaceTableWithGestation(shown.at("Pike"), state, "Pike");
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("R")), state.ValueAt(-1));
    state.SetTopIndex(0);
    // Greyed only when every unit showing it is; the sub-actioner is shown by the second only.
    EXPECT_TRUE(Holds("", "G.Name == 'Pike' and G.GreyedOut == false and G.SubMenu.Count == 1 and "
                          "G.SubMenu[1].Name == 'Long' and G.SubMenu[1].GreyedOut == true"));
    // PercentComplete is a fraction: 1 of 4 steps gives 0.25, not 25. Pike itself has no order, so
    // R.Gestation is nil.
    EXPECT_TRUE(
        Holds("", "R.SubMenu.Long.Gestation.Count == 1 and R.SubMenu.Long.Gestation.PercentComplete == 0.25"
                  " and R.SubMenu.Long.Gestation.Active == true and R.Gestation == nil"));
}

TEST_F(BuildingTest, TheGestationTableHasOneRowPerNameInByteOrder) {
    Declare({"G"});
    Queue("B", 4);
    Queue("A", 4);
    Queue("B", 4);
    // Carries the last used row in and out: from 3, the two names fill rows 4 and 5, and row ends
    // at 5.
    int32_t row = 3;
    state.PushNewTable();
    // A gets the first row although B was queued first, and B is the active one because its order
    // is at the front. The last argument, 2, comes back as LIndex.
    EXPECT_TRUE(building->BuildGestationTable(state, ScriptClassTags.texture, row, 2));
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("G")), state.ValueAt(-1));
    state.SetTopIndex(0);
    EXPECT_EQ(row, 5);
    EXPECT_TRUE(Holds("", "G[4].ActionerName == 'A' and G[4].Count == 1 and G[4].Active == false and "
                          "G[5].ActionerName == 'B' and G[5].Count == 2 and G[5].Active == true and "
                          "G[5].LIndex == 2 and G[3] == nil and G[6] == nil"));
    building->GestationQueue.clear();
    state.PushNewTable();
    // An empty queue adds no row, returns false and leaves the row number alone.
    EXPECT_FALSE(building->BuildGestationTable(state, ScriptClassTags.texture, row, 1));
    state.SetTopIndex(0);
    EXPECT_EQ(row, 5);
}

TEST_F(BuildingTest, TheStepRunsTheGestationAndMixesTheQueueIntoTheThoroughSyncValue) {
    Queue("A", 1);
    Queue("B", 5);
    uint32_t plain = 0;
    // One update includes one gestation step, enough to finish A, and leaves B in the queue for
    // the sync value below.
    building->Update(0, {}, plain);
    EXPECT_EQ(Done(), "Pikeman:A;");
    engine_settings->thoroughOutOfSyncCheck = true;
    // Both updates must start from the same random state, or a difference between the values might
    // come from there and not from the queue.
    const uint32_t random = building->Random;
    uint32_t withQueue = 0, without = 0;
    building->Update(0, {}, withQueue);
    building->GestationQueue.clear();
    building->Random = random;
    building->Update(0, {}, without);
    // The settings lie outside the fixture, so the flag is put back for the tests that follow.
    engine_settings->thoroughOutOfSyncCheck = false;
    EXPECT_NE(withQueue, without);
}

} // namespace
} // namespace unit_test
