// The local player's interface tables: selection records, groups, resources, objectives, production
// and command buttons, and the comparison of display values.
#include "selection_fixture.h"

#include "raster/g_texture.h"
#include "scenario/g_selection_info.h"

#include <cmath>
#include <limits>

namespace {


// Checks the tables a GPlayer builds for interface scripts by filling a player's selection,
// groups, resources and production queues and then reading back the result. Results take two
// routes: PushSelectionTable fills C++ records that are read directly, while the other push
// methods leave one value on the Lua stack, which StoreTop moves into the global T for Evaluate to
// inspect. The tests share the spear template that SetUp makes afresh. The last test needs no
// scenario and compares display values and records directly.
class InterfaceTablesTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        spear = &Template("Spearman");
        Declare("T");
    }
    // The placeholder is false because storing nil in a Lua table leaves no key, so a nil would
    // not make the global exist.
    void Declare(const char* name) {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                            LuaValue::Boolean(false));
    }
    // The pushed value becomes the global T.
    void StoreTop() {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("T")), state.ValueAt(-1));
        // As with lua_settop, -2 drops exactly one value, so the copy into T has to come first.
        state.SetTopIndex(-2);
    }
    GUnitBITemplate* spear = nullptr;
    // Outlives the scenario, whose units hold uses of their template's icon.
    GTexture icon{1, "Icons/Spear.dds"};
};

TEST_F(InterfaceTablesTest, SelectionRecordsTakeStatsThenTheFixedKeys) {
    spear->Icon = &icon;
    ASSERT_TRUE(Define("Positions", "{n = 0}"));
    // The handler writes 99 to LIndex on purpose, to collide with a fixed key, and logs the
    // position it is given in Positions, which must exist by then.
    spear->BuildStatTable =
        Handler("function(unit, t, n) t.Stamina = 5 t.LIndex = 99 Positions.n = Positions.n + 1 Positions[Positions.n] = n end");
    GUnitBI& a = Make(*spear, 1, 10, 20);
    a.Elevation = 3.0f;
    GUnitBI& b = Make(*spear, 1, 30, 40);
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(a), false);
    player.AddToSelection(Entry(b), false);
    std::vector<GSelectionInfo> records;
    player.PushSelectionTable(records);
    ASSERT_EQ(records.size(), 2u);
    const auto& values = records[0].values;
    std::vector<std::string> keys;
    for (const auto& [key, value] : values)
        keys.push_back(key);
    // The map iterates in byte order, so ID comes before Icon ('D' sorts before 'c'). Stamina is
    // the handler's key, the other eight are the fixed ones.
    EXPECT_EQ(keys, (std::vector<std::string>{"HasSingularInterface", "ID", "Icon", "LIndex", "Player",
                                              "Stamina", "WorldX", "WorldY", "WorldZ"}));
    // The handler's 99 is gone, so the fixed keys are written after it has run.
    EXPECT_EQ(values.at("LIndex"), GDataValue::FromNumber(1));
    EXPECT_EQ(values.at("Icon"), GDataValue::FromText("Icons/Spear.dds"));
    EXPECT_EQ(values.at("ID"), GDataValue::FromNumber(static_cast<float>(a.ID)));
    EXPECT_EQ(values.at("WorldZ"), GDataValue::FromNumber(3.0f));
    EXPECT_EQ(values.at("Player"), GDataValue::FromNumber(1));
    EXPECT_EQ(values.at("HasSingularInterface"), GDataValue::FromBoolean(false));
    EXPECT_EQ(records[1].values.at("LIndex"), GDataValue::FromNumber(2));
    // One handler call per record, in selection order, with positions counted from 1.
    EXPECT_TRUE(Evaluate("Positions.n == 2 and Positions[1] == 1 and Positions[2] == 2").IsTrue());
}

TEST_F(InterfaceTablesTest, TheFocusEntryIsTheOnlyRecordWhileItIsSet) {
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(Make(*spear, 1)), false);
    GUnitBI& member = Make(*spear, 2, 50, 60);
    member.Elevation = 7.0f;
    GBattalion& foreign = Battalion(squad, 2, {&member});
    // Player 2's battalion does not join player 1's selection but becomes the focus entry, which
    // hides the spearman already selected.
    player.AddToSelection(Entry(foreign), false);
    std::vector<GSelectionInfo> records;
    player.PushSelectionTable(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].values.at("LIndex"), GDataValue::FromNumber(1));
    EXPECT_EQ(records[0].values.at("ID"), GDataValue::FromNumber(static_cast<float>(foreign.ID)));
    // The battalion's position is that of its single member: 50 across and elevation 7.
    EXPECT_EQ(records[0].values.at("WorldX"), GDataValue::FromNumber(50));
    EXPECT_EQ(records[0].values.at("WorldZ"), GDataValue::FromNumber(7));
    EXPECT_EQ(records[0].values.at("Player"), GDataValue::FromNumber(2));
    // Without raster and template icon the key is absent.
    EXPECT_EQ(records[0].values.count("Icon"), 0u);
}

TEST_F(InterfaceTablesTest, ASelectionRecordPushesItsValuesAndActioners) {
    spear->AddActioner("Charge");
    spear->AddActioner("Attack");
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(Make(*spear, 1)), false);
    std::vector<GSelectionInfo> records;
    player.PushSelectionTable(records);
    // An empty value is pushed as nil, so the finished Lua table has no such key.
    records[0].values["Nothing"] = GDataValue{};
    GPlayer::PushSelectionActionersTable(records[0], state);
    StoreTop();
    EXPECT_EQ(Evaluate("T.LIndex").AsNumber(), 1.0f);
    EXPECT_TRUE(Evaluate("T.Nothing == nil").IsTrue());
    EXPECT_EQ(Evaluate("T.Actioners.Count").AsNumber(), 2.0f);
    EXPECT_EQ(Text(Evaluate("T.Actioners.Charge.Name")), "Charge");
}

TEST_F(InterfaceTablesTest, GroupsShowFromOneOnWithHealthAndWhetherAllAreSelected) {
    GPlayer& player = Player(1);
    GUnitBI& a = Make(*spear, 1);
    GUnitBI& b = Make(*spear, 1);
    GUnitBI& c = Make(*spear, 1);
    // Five hit points count as half health in the mean below: (1 + 1 + 0.5) / 3, about 0.83.
    c.HitPoints = 5;
    // Group 0 gets a member so that its absence from the table shows it is left out, not merely
    // empty.
    player.AddToNumberedGroup(0, a);
    for (GUnitBI* unit : {&a, &b, &c}) {
        player.AddToNumberedGroup(5, *unit);
        player.AddToSelection(Entry(*unit), false);
    }
    player.PushNumberedGroupsTable(state, LuaTagFirstClass + 50);
    StoreTop();
    EXPECT_TRUE(Evaluate("T[0] == nil").IsTrue());
    EXPECT_TRUE(Evaluate("T[5].Selected").IsTrue());
    EXPECT_FLOAT_EQ(Evaluate("T[5].Health").AsNumber(), (1.0f + 1.0f + 0.5f) / 3.0f);
    EXPECT_TRUE(Evaluate("T[5].Icon == nil").IsTrue());
    // 5 is the only key, so groups without members get no entry either.
    EXPECT_TRUE(Evaluate("next(T, 5) == nil and next(T) == 5").IsTrue());

    // Unit b leaves the selection but stays in group 5, and one unselected member is enough to
    // turn Selected false.
    player.RemoveFromSelection(Entry(b));
    player.PushNumberedGroupsTable(state, LuaTagFirstClass + 50);
    StoreTop();
    EXPECT_TRUE(Evaluate("T[5].Selected == false").IsTrue());
}

TEST_F(InterfaceTablesTest, ResourcesAndObjectivesComeAsArrays) {
    GPlayer& player = Player(1);
    // Lua indexes are one higher than the C++ ones: slot 0 becomes T[1] and slot 15 becomes T[16].
    player.resources[0] = 5.5f;
    player.resources[15] = 2.0f;
    player.PushResourcesTable(state);
    StoreTop();
    EXPECT_EQ(Evaluate("T[1]").AsNumber(), 5.5f);
    EXPECT_EQ(Evaluate("T[16]").AsNumber(), 2.0f);
    EXPECT_TRUE(Evaluate("T[17] == nil").IsTrue());

    player.PushObjectivesTable(state);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    // With no objectives a nil is pushed, which still takes a stack slot and has to be popped.
    state.SetTopIndex(-2);
    // The entry numbered 2 is given last but listed first, and the numbers 7 and 2 do not become
    // Lua keys.
    player.objectives = {{7, "b"}, {2, "a"}};
    player.PushObjectivesTable(state);
    StoreTop();
    EXPECT_TRUE(Evaluate("T[1] == 'a' and T[2] == 'b' and T[3] == nil").IsTrue());
}

TEST_F(InterfaceTablesTest, GestationTablesComeOnlyFromProducingSelectedBuildings) {
    GUnitBITemplate& barracks = Template("Barracks", test::UnitKind::Building);
    GPlayer& player = Player(1);
    const int top = state.FrameCount();
    player.PushGestationTable(state, 0);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    player.AddToSelection(Entry(Make(*spear, 1)), false);
    player.PushGestationTable(state, 0);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    // Each call pushes exactly one value even when there is nothing to show, so callers can always
    // pop one.
    EXPECT_EQ(state.FrameCount(), top + 2);
    state.SetTopIndex(top);

    GUnitBI& idle = Make(barracks, 1);
    GUnitBI& busy = Make(barracks, 1);
    // One row per actioner name.
    for (const char* name : {"Spearman", "Archer", "Spearman", "Knight"})
        Building(busy).GestationQueue.push_back({spear, name, 10, 0, 0, 0});
    // The idle building is selected first with an empty queue, so the table has to come from the
    // second one.
    player.AddToSelection(Entry(idle), false);
    player.AddToSelection(Entry(busy), false);
    player.PushGestationTable(state, 0);
    StoreTop();
    // Four queued items give three rows because Spearman is queued twice. The rows are in name
    // order: Archer, Knight, Spearman.
    EXPECT_EQ(Evaluate("T.Count").AsNumber(), 3.0f);
    EXPECT_TRUE(Evaluate("T[1].ActionerName == 'Archer' and T[3].ActionerName == 'Spearman'").IsTrue());
}

TEST_F(InterfaceTablesTest, ActionerRefreshGroupsByTemplateAndSkipsTheGarrisoned) {
    GUnitBITemplate& archer = Template("Archer");
    spear->AddActioner("Charge");
    spear->AddActioner("Attack");
    archer.AddActioner("Volley");
    GPlayer& player = Player(1);
    player.PushActionerRefreshTable(state, 0);
    StoreTop();
    // An empty selection gives an empty table here, whereas the gestation table is nil.
    EXPECT_TRUE(Evaluate("next(T) == nil").IsTrue());

    GUnitBI& hidden = Make(archer, 1);
    hidden.Flags |= GMapObjectFlags::Garrisoned;
    player.AddToSelection(Entry(Make(*spear, 1)), false);
    player.AddToSelection(Entry(Make(*spear, 1)), false);
    player.AddToSelection(Entry(hidden), false);
    player.PushActionerRefreshTable(state, 0);
    StoreTop();
    // The only archer is selected but garrisoned, so its template gets no entry at all.
    EXPECT_TRUE(Evaluate("T.Archer == nil").IsTrue());
    EXPECT_EQ(Evaluate("T.Spearman.Count").AsNumber(), 2.0f);
    // Name order: Attack, then Charge.
    EXPECT_TRUE(Evaluate("T.Spearman[1].Name == 'Attack' and T.Spearman[2].Name == 'Charge'").IsTrue());
}

TEST(DataValueMapsTest, EqualKeysAndValuesCompareEqualAndNaNNever) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal even to itself, so a record holding one never equals its own copy.
    EXPECT_FALSE(GDataValue::FromNumber(nan) == GDataValue::FromNumber(nan));
    EXPECT_TRUE(GDataValue{} == GDataValue{});
    const std::map<std::string, GDataValue> a{{"x", GDataValue::FromNumber(1)},
                                              {"y", GDataValue::FromText("t")}};
    std::map<std::string, GDataValue> b = a;
    // Only the start of the second range is passed, so it must hold at least as many entries as
    // the first; here both have two.
    EXPECT_TRUE(GDataValueMapsEqual(a.begin(), a.end(), b.begin()));
    b["y"] = GDataValue::FromBoolean(true);
    EXPECT_FALSE(GDataValueMapsEqual(a.begin(), a.end(), b.begin()));
    // The values match those of a and only the key z differs from y, so keys are compared too.
    const std::map<std::string, GDataValue> c{{"x", GDataValue::FromNumber(1)},
                                              {"z", GDataValue::FromText("t")}};
    EXPECT_FALSE(GDataValueMapsEqual(a.begin(), a.end(), c.begin()));
    GSelectionInfo first{a, {}}, second{a, {}};
    EXPECT_TRUE(first == second);
    // Indexing inserts the Charge entry, so second has one actioner and first has none while their
    // values still match.
    second.actioners["Charge"].onCount = 1;
    EXPECT_FALSE(first == second);
}

} // namespace
