// The input-event dispatcher for selections, groups and orders: parameter checks, effects, OnSpeak
// codes, and what a sender may do to units that are not its own.
#include "selection_fixture.h"

#include "map/g_unit_order_queue.h"
#include "objects/g_marker_object.h"
#include "support/log_lines.h"

#include <cmath>
#include <limits>
#include <set>

namespace {


// Tests count this text in the log: a refused event adds one line, while a number that is merely
// out of range adds none.
constexpr const char* BadParameters = "Input Event has bad parameters";
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

GEventValue Num(float value) {
    return GEventValue::Number(value);
}
// An ID is a different kind of value from a number, and the dispatcher tells them apart:
// Num(a->ID) in a selection counts as a bad id even though the digits match a live unit.
GEventValue Id(uint32_t id) {
    return GEventValue::ObjectID(id);
}

// Starts each test with two units of player 1, a and b, and one of player 2, foreign, all of one
// template whose OnSpeak writes to a script table. Tests send events as a player, then read the
// player's state, the order batches, the log and what was spoken.
class PlayerInputTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        spear = &Template("Spearman");
        // OnSpeak files the speaking unit's value and the code.
        ASSERT_TRUE(Define("Spoken", "{n = 0}"));
        // Each call adds two slots, the unit and then the code, and n counts slots rather than
        // calls: after one speech n is 2.
        spear->OnSpeak = Handler("function(unit, code) Spoken[Spoken.n + 1] = unit Spoken[Spoken.n + 2] = code Spoken.n = Spoken.n + 2 end");
        a = &Make(*spear, 1, 100, 100);
        b = &Make(*spear, 1, 120, 100);
        foreign = &Make(*spear, 2, 300, 300);
        // A known stance of 0 lets a test tell a unit that an event reached from one it passed
        // over.
        for (GUnitBI* unit : {a, b, foreign})
            Creature(*unit).Stance = 0;
    }
    // What OnSpeak heard since the last call, as "ID code" each.
    std::vector<std::string> Spoken() {
        // Reads the slots in pairs: with n = 4, i takes 1 and 3, and i + 1 finds the code that
        // belongs to each unit. A unit's payload is its ID, which is what the tests compare.
        std::vector<std::string> heard;
        const int count = static_cast<int>(Evaluate("Spoken.n").AsNumber());
        for (int i = 1; i < count; i += 2) {
            const uint32_t id = Evaluate("Spoken[" + std::to_string(i) + "]").payload;
            const float code = Evaluate("Spoken[" + std::to_string(i + 1) + "]").AsNumber();
            heard.push_back(std::to_string(id) + " " + std::to_string(static_cast<int>(code)));
        }
        // Empties the record, so the next call reports only later speech. Tests also call Spoken()
        // and drop the result, to get rid of the code 1 that selecting a unit produces.
        Define("Spoken", "{n = 0}");
        return heard;
    }
    // Every creature's stance, in the order given.
    static std::vector<int32_t> Stances(std::vector<GUnitBI*> units) {
        std::vector<int32_t> stances;
        for (GUnitBI* unit : units)
            stances.push_back(Creature(*unit).Stance);
        return stances;
    }
    // Sends the selection as player 1 through the dispatcher rather than writing the list. The
    // leading true makes it replace the old selection, and a unit speaks as a result.
    void Select(std::vector<GUnitBI*> units) {
        std::vector<GEventValue> values{GEventValue(true)};
        for (GUnitBI* unit : units)
            values.push_back(Id(unit->ID));
        Send(1, Event(GInputEventKind::SelectUnits, values));
    }

    // Outlives the scenario, whose map holds its objects.
    GMarkerObjectTemplate tree{"Tree"};
    // The template stays in use across NewScenario, but a, b and foreign stand on the map of the
    // scenario that SetUp saw. A test that builds a new scenario has to make units of its own.
    GUnitBITemplate* spear = nullptr;
    GUnitBI* a = nullptr;
    GUnitBI* b = nullptr;
    GUnitBI* foreign = nullptr;
};

TEST_F(PlayerInputTest, MalformedEventsWriteOneLineEachAndChangeNothing) {
    // A filled selection and a filled group 3 give the malformed events something to damage. With
    // both empty, the comparisons at the end could not show a wrongful clear.
    Select({a, b});
    Player(1).GroupSelection(3);
    const std::vector<uint32_t> selected = IDs(Player(1).selection);
    struct Case {
        const char* what;
        GInputEvent event;
    };
    // Covers wrong counts, wrong kinds and numbers that cannot become an integer. Converting a
    // NaN, an infinity or a float outside the target range is undefined in C++, so these must be
    // refused before the cast. 3e9 is above the signed 32-bit limit of 2147483647, and 1e10 is
    // beyond even the unsigned one.
    const Case cases[] = {
        {"task with one value", Event(1, {GEventValue(true)})},
        {"task with a number for the object", Event(1, {GEventValue(true), Num(4)})},
        {"ground task with five values", Event(2, {GEventValue(true), Num(1), Num(2), Num(3), Num(4)})},
        {"ground task with a NaN x", Event(2, {GEventValue(true), Num(NaN), Num(2), Num(3), Num(4), Num(0)})},
        {"ground task with an infinite drag",
         Event(2, {GEventValue(true), Num(1), Num(2), Num(Infinity), Num(4), Num(0)})},
        {"ground task with a level beyond 32 bits",
         Event(2, {GEventValue(true), Num(1), Num(2), Num(3), Num(4), Num(3e9f)})},
        {"select with the flag alone", Event(6, {GEventValue(true)})},
        {"select with a number for the flag", Event(6, {Num(1), Id(a->ID)})},
        {"select from selection with a NaN position", Event(7, {GEventValue(true), Num(1), Num(NaN)})},
        {"select from selection with the flag alone", Event(7, {GEventValue(false)})},
        {"actioner without a name", Event(8, {Num(1)})},
        {"gestation with two names", Event(9, {GEventValue("a"), GEventValue("b")})},
        {"group with a NaN number", Event(10, {Num(NaN)})},
        {"group with an infinite number", Event(10, {Num(-Infinity)})},
        {"group with a string", Event(10, {GEventValue("3")})},
        {"select group with no number", Event(11, {})},
        {"select group with a huge number", Event(11, {Num(1e10f)})},
        {"stance with a NaN", Event(13, {Num(NaN)})},
        {"reorder with two numbers", Event(19, {Num(1), Num(2)})},
        {"unselect with a NaN", Event(20, {Num(NaN)})},
    };
    // One turn: every event is reported and the queue goes on to the next.
    for (const Case& c : cases)
        Player(1).inputQueue.push_back(c.event);
    scenario->ProcessInputEvents();
    EXPECT_EQ(test::LogCount(BadParameters), std::size(cases));
    EXPECT_TRUE(Player(1).inputQueue.empty());
    EXPECT_EQ(IDs(Player(1).selection), selected);
    EXPECT_EQ(IDs(Player(1).numberedGroups[3]), selected);
    // No batch may exist at all: a refused order event must stop before it opens one, not leave an
    // empty batch behind.
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 0u);
    EXPECT_EQ(Stances({a, b}), (std::vector<int32_t>{0, 0}));
}

TEST_F(PlayerInputTest, SelectingByIDReportsBadAndNonBIIDsAndSpeaks) {
    GMapObjectBase* marker = map->NewObject(state, &tree, scenario->NextObjectID("Tree"), {50, 50, 0}, 0.0f,
                                            {1, 0, 0}, {0, 0, 1}, 0);
    ASSERT_NE(marker, nullptr);
    // Four entries, of which one is good. 999 names no object and Num(a->ID) is a number instead
    // of an ID, which makes two bad ids; the marker exists but is no BI, which gives the third
    // message. None of them stops the loop, so b at the end is still selected.
    Send(1, Event(6, {GEventValue(false), Id(999), Id(marker->ID), Num(a->ID), Id(b->ID)}));
    EXPECT_EQ(test::LogCount("Input Event Select got bad id"), 2u);
    EXPECT_EQ(test::LogCount("Input Event Select got id of non-BI"), 1u);
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{b->ID});
    EXPECT_EQ(Spoken(), std::vector<std::string>{std::to_string(b->ID) + " 1"});
    EXPECT_EQ(Player(1).justSelectedIds, std::set<uint32_t>{b->ID});

    // With true the new list replaces the old, and justSelectedIds holds a alone: b, from the
    // earlier turn, is gone from it too.
    Send(1, Event(6, {GEventValue(true), Id(a->ID)}));
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{a->ID});
    EXPECT_EQ(Player(1).justSelectedIds, std::set<uint32_t>{a->ID});
}

TEST_F(PlayerInputTest, SelectingAnotherPlayersUnitOnlyFocusesOnIt) {
    Select({a});
    // The false flag keeps a selected. The foreign unit becomes the focus entry and never enters
    // the selection list.
    Send(1, Event(6, {GEventValue(false), Id(foreign->ID)}));
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{a->ID});
    EXPECT_EQ(Player(1).focusEntry, Entry(*foreign));
    // Orders, stances and groups never reach the other player's unit.
    Send(1, Event(7, {GEventValue(true), Num(0)}));
    // The true flag cleared the selection, and position 0 matched nothing because positions count
    // from 1. The focus survives, so the events below run with an empty selection and only the
    // foreign unit in focus, and none of them may fall back on it.
    EXPECT_TRUE(Player(1).selection.entries.empty());
    EXPECT_EQ(Player(1).focusEntry, Entry(*foreign));
    Send(1, Event(13, {Num(3)}));
    Send(1, Event(2, {GEventValue(false), Num(500), Num(500), Num(500), Num(500), Num(0)}));
    Send(1, Event(10, {Num(2)}));
    EXPECT_EQ(Stances({foreign}), std::vector<int32_t>{0});
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 0u);
    EXPECT_TRUE(Player(1).numberedGroups[2].entries.empty());
    EXPECT_TRUE(Player(2).selection.entries.empty());
}

TEST_F(PlayerInputTest, AForeignEntryThatReachedTheSelectionIsNeverOrdered) {
    // A unit can change hands while selected; the orders still check the owner themselves.
    foreign->Flags |= 0x1000;
    ASSERT_TRUE(Define("Pressed", "{n = 0}"));
    spear->AddActioner("Charge").Func = Handler("function(unit) Pressed.n = Pressed.n + 1 Pressed[Pressed.n] = unit end");
    // Written straight into the list, because a select event would only have focused on the
    // foreign unit. The order, the stance and the actioner that follow must each skip it by
    // checking the owner.
    Player(1).selection.entries = {Entry(*a), Entry(*foreign)};
    Send(1, Event(2, {GEventValue(false), Num(500), Num(500), Num(500), Num(500), Num(0)}));
    Send(1, Event(13, {Num(3)}));
    Send(1, Event(8, {GEventValue("Charge")}));
    // a takes stance 3 while the foreign unit keeps 0, so one skipped entry does not end the walk
    // over the selection.
    EXPECT_EQ(Stances({a, foreign}), (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(Evaluate("Pressed.n").AsNumber(), 1.0f);
    EXPECT_EQ(Evaluate("Pressed[1]").payload, a->ID);
    std::vector<uint32_t> ordered;
    // The batch is still made for the mixed selection, but with a record for a alone.
    for (const GUnitOrder& order : scenario->UnitOrders().Batch(0))
        ordered.push_back(order.entryID);
    EXPECT_EQ(ordered, std::vector<uint32_t>{a->ID});
}

TEST_F(PlayerInputTest, TheSameEventsOnTheSameWorldGiveTheSameOrders) {
    // Two peers: the same world built twice, the same turn run on each.
    auto run = [&] {
        // A fresh scenario also has to hand out the same object IDs again, since the records below
        // contain them. The map pointer must be renewed with it, before any unit is made.
        NewScenario();
        map = scenario->Maps().Add("First", 64, 64);
        std::vector<GUnitBI*> units;
        // Fills a grid of four columns 13 apart and three rows 9 apart. Unit 5, for example, is in
        // column 1 of row 1, at (113, 209).
        for (int i = 0; i < 12; ++i)
            units.push_back(&Make(*spear, 1, 100.0f + static_cast<float>(i % 4) * 13.0f,
                                  200.0f + static_cast<float>(i / 4) * 9.0f));
        std::vector<GEventValue> select{GEventValue(true)};
        for (GUnitBI* unit : units)
            select.push_back(Id(unit->ID));
        // Both events wait in one queue, and their order matters: the ground order acts on the
        // selection made just before it in the same turn.
        Player(1).inputQueue.push_back(Event(6, select));
        Player(1).inputQueue.push_back(
            Event(2, {GEventValue(true), Num(900), Num(700), Num(950), Num(760), Num(0)}));
        scenario->ProcessInputEvents();
        std::vector<std::array<float, 4>> records;
        // Takes the ID, destination and first facing component of each record in batch order, so a
        // different assignment of units to places shows up as well as a different place.
        for (const GUnitOrder& order : scenario->UnitOrders().Batch(0))
            records.push_back({static_cast<float>(order.entryID), order.destination.x, order.destination.y,
                               order.facing[0]});
        return records;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.size(), 12u);
    // The floats are compared exactly, without a tolerance: peers that differ in the last bit
    // would already be out of step.
    EXPECT_EQ(first, second);
}

TEST_F(PlayerInputTest, TheNeutralPlayerSendsNoSelectionOrOrder) {
    // The unit belongs to player 0 itself, so the refusal can only come from who is sending, not
    // from the ownership check.
    GUnitBI& gaiaUnit = Make(*spear, 0);
    Send(0, Event(6, {GEventValue(true), Id(gaiaUnit.ID)}));
    Send(0, Event(10, {Num(1)}));
    EXPECT_TRUE(Player(0).selection.entries.empty());
    EXPECT_TRUE(test::LogHas("Input event 6 refused for player 0"));
    EXPECT_TRUE(test::LogHas("Input event 10 refused for player 0"));
}

TEST_F(PlayerInputTest, SelectFromSelectionCopiesBeforeClearingAndToggles) {
    GUnitBI* c = &Make(*spear, 1, 140, 100);
    Select({a, b, c});
    ASSERT_EQ(IDs(Player(1).selection), (std::vector<uint32_t>{a->ID, b->ID, c->ID}));
    // Position 3 names c in the old selection; then position 1 names c in the new one, which the
    // toggle takes out again; the string is skipped silently.
    Send(1, Event(7, {GEventValue(true), Num(3), GEventValue("x"), Num(1), Num(9)}));
    // Had both positions been read from the old list, 3 and 1 would have left c and a selected.
    // Position 9 lies past the end and is passed over without a log line, like the string.
    EXPECT_TRUE(Player(1).selection.entries.empty());
    EXPECT_EQ(test::LogCount(BadParameters), 0u);

    Select({a, b, c});
    // 2.9 is cut to 2, which names b, and -1 names nothing. Neither is malformed: only the value's
    // kind and its being finite matter to the check.
    Send(1, Event(7, {GEventValue(true), Num(2.9f), Num(-1)}));
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{b->ID});
}

TEST_F(PlayerInputTest, GroupEventsCopyTheSelectionAndOutOfRangeNumbersChangeNothing) {
    Select({a, b});
    // Making the units selected may not be the last thing to touch this flag, so it is cleared
    // here and any later true comes from a group event.
    Player(1).groupsChanged = false;
    Send(1, Event(10, {Num(30)}));
    Send(1, Event(10, {Num(-1)}));
    EXPECT_FALSE(Player(1).groupsChanged);
    for (const GSelectionList& group : Player(1).numberedGroups)
        EXPECT_TRUE(group.entries.empty());

    // Groups run from 0 to 29. 29.5 is cut to 29, the last of them, while 30 and -1 above were
    // ignored without a report.
    Send(1, Event(10, {Num(29.5f)}));
    EXPECT_TRUE(Player(1).groupsChanged);
    EXPECT_EQ(IDs(Player(1).numberedGroups[29]), (std::vector<uint32_t>{a->ID, b->ID}));

    // Kind 5 empties the selection, so the two out-of-range recalls that follow would show at once
    // if they selected or spoke. Spoken() drops what was recorded up to here.
    Send(1, Event(5, {}));
    Spoken();
    Send(1, Event(11, {Num(30)}));
    Send(1, Event(11, {Num(-1)}));
    EXPECT_TRUE(Player(1).selection.entries.empty());
    EXPECT_TRUE(Spoken().empty());
    Send(1, Event(11, {Num(29)}));
    EXPECT_EQ(IDs(Player(1).selection), (std::vector<uint32_t>{a->ID, b->ID}));
    // Recalling a group of two makes only its first entry speak, with the same code as a direct
    // selection.
    EXPECT_EQ(Spoken(), std::vector<std::string>{std::to_string(a->ID) + " 1"});
    EXPECT_EQ(test::LogCount(BadParameters), 0u);
}

TEST_F(PlayerInputTest, ReorderBringsAnEntryToTheFrontAndUnselectRemovesIt) {
    Select({a, b});
    // Positions count from 1, so 2 names b, which moves ahead of a. The primary ID has to follow
    // the new front entry.
    Send(1, Event(19, {Num(2)}));
    EXPECT_EQ(IDs(Player(1).selection), (std::vector<uint32_t>{b->ID, a->ID}));
    EXPECT_EQ(Player(1).selection.primaryID, b->ID);
    // With two entries selected, positions 7 and 5 lie past the end and leave the list as it is.
    Send(1, Event(19, {Num(7)}));
    Send(1, Event(20, {Num(5)}));
    EXPECT_EQ(IDs(Player(1).selection), (std::vector<uint32_t>{b->ID, a->ID}));
    // Position 1 refers to the reordered list and so removes b, not a.
    Send(1, Event(20, {Num(1)}));
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{a->ID});
}

TEST_F(PlayerInputTest, OrdersSpeakWithTheirCodes) {
    Select({a});
    Spoken();
    const std::string speaker = std::to_string(a->ID) + " ";
    // The flag picks the code of a ground order, 2 for false and 3 for true, and an order on an
    // object speaks with 4. Spoken() above removed the selection's own code.
    Send(1, Event(2, {GEventValue(false), Num(500), Num(500), Num(500), Num(500), Num(0)}));
    Send(1, Event(2, {GEventValue(true), Num(500), Num(500), Num(500), Num(500), Num(0)}));
    Send(1, Event(1, {GEventValue(false), Id(foreign->ID)}));
    // An ID that names no BI does nothing at all.
    Send(1, Event(1, {GEventValue(false), Id(12345)}));
    EXPECT_EQ(Spoken(), (std::vector<std::string>{speaker + "2", speaker + "3", speaker + "4"}));
    // Four events but three batches: the one with the unknown ID neither speaks nor opens a batch.
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 3u);
}

TEST_F(PlayerInputTest, StanceAndGestationReachOnlyTheRightSelectedUnits) {
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& member = Make(*spear, 1);
    Creature(member).Stance = 0;
    // The battalion is selected below and its member is not, so the member's new stance can only
    // have come through the battalion.
    GBattalion& troop = Battalion(squad, 1, {&member});
    Select({a});
    Player(1).AddToSelection(Entry(troop), false);
    // 4.7 is cut to 4. It reaches a directly and the member through its troop, while b, which is
    // not selected, keeps 0.
    Send(1, Event(13, {Num(4.7f)}));
    EXPECT_EQ(Stances({a, b, &member}), (std::vector<int32_t>{4, 0, 4}));

    // The last order of that name goes, in the selected own building only.
    GUnitBITemplate& barracks = Template("Barracks", test::UnitKind::Building);
    GUnitBuilding& house = Building(Make(barracks, 1));
    GUnitBuilding& unselected = Building(Make(barracks, 1));
    // Both buildings get Spearman, Archer, Spearman, with one name twice, so that taking the first
    // match and taking the last give different queues.
    for (GUnitBuilding* building : {&house, &unselected})
        for (const char* name : {"Spearman", "Archer", "Spearman"})
            building->GestationQueue.push_back({spear, name, 10, 0, 0, 0});
    // Marks the order at the front as begun. If the first Spearman were removed instead of the
    // last, this progress would be lost and the checks below would notice.
    house.GestationQueue[0].progress = 5;
    Send(1, Event(6, {GEventValue(true), Id(house.ID)}));
    Send(1, Event(9, {GEventValue("Spearman")}));
    // An ASSERT, since the entry at index 1 is read next and a shorter queue would put that read
    // out of bounds.
    ASSERT_EQ(house.GestationQueue.size(), 2u);
    EXPECT_EQ(house.GestationQueue[0].progress, 5u);
    EXPECT_EQ(house.GestationQueue[1].ActionerName, "Archer");
    EXPECT_EQ(unselected.GestationQueue.size(), 3u);
}

TEST_F(PlayerInputTest, SetGameValueStoresConvertedValuesInInterfaceData) {
    // The global has to exist before the script may assign it; the script then replaces false with
    // a table.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("InterfaceData")),
                        LuaValue::Boolean(false));
    ASSERT_TRUE(Run("InterfaceData = {x = 1, y = 2}"));
    // A handle has no script form here and is stored as nil, which takes the existing x out of the
    // table.
    Send(1, Event(16, {GEventValue("x"), GEventValue::Handle(5)}));
    Send(1, Event(16, {GEventValue("z"), GEventValue("text")}));
    Send(1, Event(16, {GEventValue("y"), Num(7.5f)}));
    Send(1, Event(16, {GEventValue("w"), GEventValue(true)}));
    // A name without a value is the one malformed event here. It is logged once, and y keeps the
    // 7.5 stored before it.
    Send(1, Event(16, {GEventValue("y")}));
    EXPECT_EQ(test::LogCount(BadParameters), 1u);
    EXPECT_TRUE(Evaluate("InterfaceData.x == nil").IsTrue());
    EXPECT_EQ(Evaluate("InterfaceData.y").AsNumber(), 7.5f);
    EXPECT_TRUE(Evaluate("InterfaceData.z == 'text'").IsTrue());
    EXPECT_TRUE(Evaluate("InterfaceData.w == true").IsTrue());

    // Without a table nothing is stored and nothing fails.
    ASSERT_TRUE(Run("InterfaceData = 4"));
    Send(1, Event(16, {GEventValue("x"), Num(1)}));
    EXPECT_EQ(Evaluate("InterfaceData").AsNumber(), 4.0f);
}

TEST_F(PlayerInputTest, EmptyAndUnknownKindsDoNothingAndReportNothing) {
    Select({a});
    Spoken();
    const std::vector<std::string> logBefore = test::LogLines();
    // These kinds never look at their parameters: the NaN that other kinds report passes without a
    // word.
    Send(1, Event(12, {Num(NaN)}));
    Send(1, Event(21, {Num(NaN)}));
    Send(1, Event(0, {}));
    // Player 0 gets no refusal line for this kind either, unlike for selecting or grouping.
    Send(0, Event(12, {}));
    EXPECT_EQ(test::LogLines(), logBefore);
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{a->ID});
    EXPECT_TRUE(Spoken().empty());
    EXPECT_EQ(Stances({a}), std::vector<int32_t>{0});
}

TEST_F(PlayerInputTest, ATurnEmptiesTheQueueAndRecordsOnlyItsOwnSelections) {
    Select({a});
    GPlayer& player = Player(1);
    // The false flag adds b to a, and kind 5 then empties the selection within the same turn.
    player.inputQueue.push_back(Event(6, {GEventValue(false), Id(b->ID)}));
    player.inputQueue.push_back(Event(5, {}));
    scenario->ProcessInputEvents();
    EXPECT_TRUE(player.inputQueue.empty());
    // The set records what this turn selected: b stays in it although the selection was cleared
    // afterwards, and a is absent because it was selected in an earlier turn.
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{b->ID});
    EXPECT_TRUE(player.selection.entries.empty());
    // The queue is empty now, yet the turn still resets the set, so old IDs do not linger when a
    // player sends nothing.
    scenario->ProcessInputEvents();
    EXPECT_TRUE(player.justSelectedIds.empty());
}

} // namespace
