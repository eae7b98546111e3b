// The step's object update on a scenario map: phase flags by walk position, removed and garrisoned
// objects, removal on request, and object values in trigger events checked against their sender.
#include "scenario_fixture.h"

#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "scenario/scenario_step.h"
#include "script/state.h"
#include "support/log_lines.h"

#include <vector>

namespace {

// Drives the step of a scenario whose maps hold a minimal object type, and checks what each object
// was told, what stays in the ID index, and how maps and trigger events behave around it. The
// template creates the objects, the map places them, and each update appends its ID and phase to
// one static list that the tests read back. That list outlives a test, so it is emptied at set-up
// and again before a second step is measured. Objects are steered through flags and two booleans,
// and their template has to outlive the scenario that holds them.
struct Visit {
    uint32_t id;
    GObjectStepPhase phase;
};

// A function-local static, built at first use and shared by all StepObjects in the process;
// entries stand in the order the updates ran.
std::vector<Visit>& Visits() {
    static std::vector<Visit> visits;
    return visits;
}

// The smallest object the step can walk: it records its visit instead of simulating anything, and
// a test chooses beforehand whether its update asks for removal.
class StepObject : public GMapObjectBase {
public:
    StepObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, const GMapLocation& location,
               float hover, const GVector3& forward, const GVector3& up)
        : GMapObjectBase(GObjectKind::Plain, map, objectTemplate, id, location.x, location.y,
                         location.walkLevel, hover, forward, up) {}
    // Linking, unlinking and marking have to name the same cell list, since an object must be
    // unlinked from the list it was linked into.
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.markers, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.markers, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.markers); }
    // Returning true asks the step to remove the object. The visit is recorded before the cap is
    // tested, so the count includes the current update. Once the count reaches SpawnCap no further
    // copy is made, yet the object still returns true, so even an unbounded chain dies out.
    bool Update(uint32_t, GObjectStepPhase phase, uint32_t& hash) override {
        Visits().push_back({ID, phase});
        hash = MixChecksum(hash, ID);
        if (replaceOnUpdate && Visits().size() < SpawnCap) Replace();
        return removeOnUpdate || replaceOnUpdate;
    }
    // Makes a copy of itself that replaces itself in turn, as a destruction handler making a
    // replacement would; capped so a pass that never ends shows as too many visits.
    static constexpr size_t SpawnCap = 4 * ObjectPassCreationMargin;
    void Replace() {
        auto* copy = static_cast<StepObject*>(Map->NewObject(*LuaEngineMainState, Template,
                                                             Index()->NextObjectID("Stone"), Location(), 0.0f,
                                                             {1, 0, 0}, {0, 0, 1}, owner));
        copy->replaceOnUpdate = true;
    }
    // The payload is the ID, which lets a test compare a script global with the object the script
    // was handed.
    void PushToScript(LuaState& state) override { state.Push(LuaValue{LuaTagFirstClass + 40, ID}); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return owner; }
    void SetPlayer(int32_t player) override { owner = player; }

    bool removeOnUpdate = false;
    bool replaceOnUpdate = false;
    int32_t owner = 0;
};

class StepTemplate : public GMapObjectBaseTemplate {
public:
    explicit StepTemplate(const std::string& name) : GMapObjectBaseTemplate(GObjectKind::Plain, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    // The constructor takes no player, so the owner is set afterwards; without that an object made
    // for player 5 would report player 0.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        auto* object = new StepObject(map, *this, id, location, hover, forward, up);
        object->owner = player;
        return object;
    }
    void PushToScript(LuaState& state) override { state.PushNil(); }
};

class StepObjectsTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        Visits().clear();
        templ = std::make_shared<StepTemplate>("Stone");
        map = scenario->Maps().Add("First", 32, 32);
    }
    // The scenario goes first because its objects refer to the template; releasing the template
    // earlier would leave them with a dangling reference.
    void TearDown() override {
        DropScenario();
        templ.reset();
        ScenarioFixture::TearDown();
    }
    // The ID also spreads the objects along x: ID 1 stands at 101, ID 25 at 125.
    StepObject* Make(int32_t player = 0) {
        const uint32_t id = scenario->NextObjectID("Stone");
        return static_cast<StepObject*>(map->NewObject(state, templ.get(), id, {100.0f + id, 100.0f, 0}, 0.0f,
                                                       {1, 0, 0}, {0, 0, 1}, player));
    }
    std::shared_ptr<StepTemplate> templ;
    GAIMap* map = nullptr;
};

// Skipped objects keep their place in the count. With the sixth object removed, the seventh (ID 7)
// still has position 6 and gets its 4-step turn, as 6 % 4 is 2. That turn falls on positions 2, 6,
// 10 and so on, while the 8-step and 20-step turns both start at 0.
TEST_F(StepObjectsTest, PhaseFlagsFollowTheWalkPositionAndSkippedObjectsStillCount) {
    std::vector<StepObject*> objects;
    for (int i = 0; i < 25; ++i)
        objects.push_back(Make());
    ASSERT_NE(objects[0], nullptr);
    objects[3]->Flags |= GMapObjectFlags::Garrisoned;
    objects[5]->Flags |= GMapObjectFlags::Removed;
    objects[7]->removeOnUpdate = true;
    // The IDs are copied before the step, since two of these objects are gone after it and their
    // pointers may no longer be read.
    const uint32_t removedId = objects[5]->ID, updatedAwayId = objects[7]->ID, garrisonedId = objects[3]->ID;
    scenario->Step().Run();
    // 25 objects less the garrisoned and the removed one; the object that asks for removal is
    // still visited once.
    ASSERT_EQ(Visits().size(), 23u);
    for (const Visit& visit : Visits()) {
        EXPECT_NE(visit.id, removedId);
        EXPECT_NE(visit.id, garrisonedId);
        const uint32_t position = visit.id - 1; // IDs were issued in walk order from 1
        EXPECT_EQ(visit.phase.every4, position % 4 == 2) << position;
        EXPECT_EQ(visit.phase.every8, position % 8 == 0) << position;
        EXPECT_EQ(visit.phase.every20, position % 20 == 0) << position;
    }
    EXPECT_EQ(scenario->ObjectIndex().Find(removedId), nullptr);
    EXPECT_EQ(scenario->ObjectIndex().Find(updatedAwayId), nullptr);
    EXPECT_NE(scenario->ObjectIndex().Find(garrisonedId), nullptr);
    // Also 23, but from a different pair: the removed object and the one whose update returned
    // true are gone, while the garrisoned one stays.
    EXPECT_EQ(scenario->ObjectIndex().Size(), 23u);

    // Without unit AI no object has its 4-step turn.
    engine_settings->unitAIEnabled = false;
    // Visits left from the first step include 4-step turns and would fail the loop below.
    Visits().clear();
    scenario->Step().Run();
    for (const Visit& visit : Visits())
        EXPECT_FALSE(visit.phase.every4);
}

// Each update makes a successor and then removes its own object, so a walk that took in all new
// objects would go on until SpawnCap stopped it.
TEST_F(StepObjectsTest, ObjectsMadeInThePassPastItsMarginWaitForTheNextStep) {
    Make()->replaceOnUpdate = true;
    scenario->Step().Run();
    // The one object held at the start and the margin's worth of those made during the pass.
    EXPECT_EQ(Visits().size(), 1 + ObjectPassCreationMargin);
    // Each visited object was removed, which leaves just the copy made by the last visit.
    EXPECT_EQ(scenario->ObjectIndex().Size(), 1u);
    EXPECT_EQ(test::LogCount("Object pass cut short: objects made during it wait for the next step "
                             "(first: 'Stone')"),
              1u);
    // IDs are issued one after another, so the copy made during the last visit has the next one.
    const uint32_t waiting = Visits().back().id + 1;
    Visits().clear();
    scenario->Step().Run();
    ASSERT_FALSE(Visits().empty());
    EXPECT_EQ(Visits().front().id, waiting);
}

TEST_F(StepObjectsTest, TriggerEventsNameOnlyTheSendersObjects) {
    StepObject* mine = Make(2);
    StepObject* theirs = Make(5);
    // The global has to exist before the trigger assigns it, as the main state refuses assignments
    // to undeclared names.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("greeted")),
                        LuaValue::Boolean(false));
    ASSERT_TRUE(
        scenario->Triggers().RunMapScript("Trigger.Greet = function(who) greeted = who DisableSelf() end\n"
                                          "Trigger.Greet = false\n"))
        << LastError();
    Send(2, Event(GInputEventKind::EnableTrigger, {GEventValue("Greet"), GEventValue::ObjectID(theirs->ID)}));
    EXPECT_FALSE(scenario->Triggers().FindTrigger("Greet")->enabled);
    EXPECT_TRUE(test::LogHas("Input event 3 refused for player 2"));
    Send(2, Event(GInputEventKind::EnableTrigger, {GEventValue("Greet"), GEventValue::ObjectID(mine->ID)}));
    scenario->Triggers().RunStep();
    const LuaValue greeted = Evaluate("greeted");
    EXPECT_EQ(greeted.tag, LuaTagFirstClass + 40);
    EXPECT_EQ(greeted.payload, mine->ID);
}

// A fade of 2 is used up within three steps on the second map as well as the first, while the
// track stays at step 0 although it has been built.
TEST_F(StepObjectsTest, EachStepRunsEveryMapsFadeButMovesNoTrackOutsideCinematicMode) {
    GAIMap* second = scenario->Maps().Add("Second", 16, 16);
    for (GAIMap* each : {map, second})
        each->Cinematic.fadeDuration = 2;
    map->Cinematic.track.Build({{{0, 0, 0}}, {{400, 0, 0}}}, -4.0f);
    for (int step = 0; step < 3; ++step)
        Step();
    for (GAIMap* each : {map, second}) {
        EXPECT_TRUE(each->Cinematic.faded);
        EXPECT_EQ(each->Cinematic.fadeDuration, 0);
    }
    EXPECT_EQ(map->Cinematic.track.CurrentStep(), 0u);
}

TEST_F(StepObjectsTest, MapsAreFoundByExactNameAndAddingOneSetsTheFocusFieldBack) {
    GAIMap* second = scenario->Maps().Add("Second", 16, 16);
    EXPECT_EQ(second->Index(), 1u);
    scenario->Maps().SwitchFocus("Second");
    EXPECT_EQ(scenario->Maps().Current(), second);
    scenario->Maps().SwitchFocus("second"); // names compare byte for byte
    EXPECT_EQ(scenario->Maps().Current(), second);
    // Adding a map sets the focus field back to the first map; the drawn map stays.
    scenario->Maps().Add("Second", 16, 16);
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    EXPECT_EQ(scenario->Maps().Drawn(), second);
    // Two maps share this name by now, and the lookup returns the one added first.
    EXPECT_EQ(scenario->Maps().FindByName("Second"), second);
    EXPECT_EQ(scenario->Maps().FindIndexByName("Third"), -1);
    EXPECT_EQ(scenario->Maps().FindByName(""), nullptr);
}

TEST_F(StepObjectsTest, RemovingAMapRenumbersTheRestAndKeepsTheLast) {
    GAIMap* second = scenario->Maps().Add("Second", 16, 16);
    Make();
    scenario->Maps().SwitchFocus("Second");
    scenario->Maps().RemoveAt(0);
    ASSERT_EQ(scenario->Maps().Count(), 1u);
    EXPECT_EQ(second->Index(), 0u);
    EXPECT_EQ(scenario->Maps().Current(), second);
    EXPECT_EQ(scenario->ObjectIndex().Size(), 0u); // the removed map took its objects along
    // From here on nothing changes: the last map can be removed neither by index nor by name, and
    // index 7 is out of range.
    scenario->Maps().RemoveAt(0);
    scenario->Maps().Remove("Second");
    scenario->Maps().RemoveAt(7);
    EXPECT_EQ(scenario->Maps().Count(), 1u);
    // The fixture's pointer named the map removed first, so it must not be used again.
    map = nullptr;
}

// No step runs here: EndStep alone has to consume the rectangle, or the same terrain would still
// count as changed afterwards.
TEST_F(StepObjectsTest, TerrainTheStepChangedIsRebuiltWhenTheStepEnds) {
    map->DirtyTerrainRect = {2, 3, 9, 12};
    scenario->EndStep();
    EXPECT_TRUE(map->DirtyTerrainRect.IsEmpty());
}

TEST_F(StepObjectsTest, ANewScenarioHasOneMapNamedAfterIt) {
    NewScenario();
    scenario->CreateNew("Valley", 16, 16);
    ASSERT_EQ(scenario->Maps().Count(), 1u);
    EXPECT_EQ(scenario->Maps().At(0)->Name(), "Valley");
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    EXPECT_EQ(scenario->FileName(), "Valley");
    EXPECT_EQ(scenario->Triggers().Size(), 0u);
    EXPECT_TRUE(test::LogHas("NewMapCreated"));
    // This map belonged to the scenario that NewScenario replaced.
    map = nullptr;
}

} // namespace
