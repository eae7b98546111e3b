// Orders to the selection: the group layout, the unit-order queue, tasks on objects and to the
// ground, and actioners with their ActionerTable.
#include "selection_fixture.h"

#include "map/g_unit_order_queue.h"
#include "scenario/group_order_layout.h"

#include <cmath>
#include <vector>

namespace {


// Entries stand 10 apart, ten to a row, so entry 12 is at (20, 10). The last number of a slot is
// its radius.
std::vector<GroupLayoutSlot> Grid(uint32_t n) {
    std::vector<GroupLayoutSlot> slots;
    for (uint32_t i = 0; i < n; ++i)
        slots.push_back({i, static_cast<float>(i % 10) * 10.0f, static_cast<float>(i / 10) * 10.0f, 2.0f});
    return slots;
}

// Without a drag the columns are the root of the count rounded down: 12 gives 3, which makes 4
// rows. A drag of 40 adds two columns to the 3 of nine entries, leaving 2 rows with the second one
// short. For 100 the root is 10, held to 8, which needs 13 rows, and the huge drag does not get
// past that.
TEST(GroupOrderLayoutTest, ColumnsGrowWithTheRootOfTheCountAndTheDragUpToEight) {
    struct Case {
        uint32_t n;
        float dragLength;
        uint32_t columns, rows;
    };
    const Case cases[] = {
        {9, 0.0f, 3, 3},    {12, 0.0f, 3, 4},   {9, 40.0f, 5, 2},
        {100, 0.0f, 8, 13}, {100, 1e6f, 8, 13}, {1, 0.0f, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<GroupLayoutSlot> slots = Grid(c.n);
        const GroupLayout layout = LayOutGroupOrder(500.0f, 500.0f, {0.0f, c.dragLength}, slots);
        EXPECT_EQ(layout.columns, c.columns) << c.n << " " << c.dragLength;
        EXPECT_EQ(layout.rows, c.rows) << c.n << " " << c.dragLength;
    }
}

// The group's centre is (100, 100), the goal itself, so there is no direction of travel and the
// layout falls back to +x. orderFacing stays zero: the fallback places the rows but is not handed
// on as a facing.
TEST(GroupOrderLayoutTest, AGroupOrderedToItsOwnCentreFacesAlongXWithRowsBehind) {
    std::vector<GroupLayoutSlot> slots{{0, 90.0f, 100.0f, 2.0f}, {1, 110.0f, 100.0f, 2.0f}};
    const GroupLayout layout = LayOutGroupOrder(100.0f, 100.0f, {0.0f, 0.0f}, slots);
    EXPECT_EQ(layout.orderFacing, (std::array<float, 2>{0.0f, 0.0f}));
    ASSERT_EQ(layout.columns, 1u);
    // Row 0 at the location; row 1 one radius, a gap and another radius behind along -x.
    EXPECT_EQ(slots[0].destX, 100.0f);
    EXPECT_EQ(slots[0].destY, 100.0f);
    EXPECT_EQ(slots[1].destX, 95.0f);
    EXPECT_EQ(slots[1].destY, 100.0f);
}

TEST(GroupOrderLayoutTest, TheEntriesNearestTheGoalFormTheFrontRowKeepingTheirSides) {
    // Four entries in a square, ordered far to the east: the two eastern ones lead, the northern of
    // them on the left of the facing (+y).
    std::vector<GroupLayoutSlot> slots{
        {0, 0.0f, 0.0f, 0.0f}, {1, 10.0f, 0.0f, 0.0f}, {2, 0.0f, 10.0f, 0.0f}, {3, 10.0f, 10.0f, 0.0f}};
    // The centre is (5, 5), so the group faces exactly +x. With radii of zero only the gaps of 1
    // are left in the distances.
    const GroupLayout layout = LayOutGroupOrder(1005.0f, 5.0f, {0.0f, 0.0f}, slots);
    ASSERT_EQ(layout.columns, 2u);
    // The slots come back sorted into rows, so a slot's index is no longer its entry's; match them
    // through the entry field.
    EXPECT_EQ(slots[0].entry, 3u);
    EXPECT_EQ(slots[1].entry, 1u);
    // Width 2 (two of 2 * 0 + 1): the first at -0.5 along the row, which lies at +y for facing +x.
    EXPECT_EQ(slots[0].destX, 1005.0f);
    EXPECT_EQ(slots[0].destY, 5.5f);
    EXPECT_EQ(slots[1].destY, 4.5f);
    EXPECT_EQ(slots[2].destX, 1004.0f);
}

TEST(GroupOrderLayoutTest, ADragGivesTheFacingToEveryOrder) {
    std::vector<GroupLayoutSlot> slots = Grid(4);
    // The drag of (0, 20) comes back as the unit vector (0, 1). Without a drag, as in the tests
    // above, orderFacing is zero, so zero stands for no facing given.
    const GroupLayout layout = LayOutGroupOrder(500.0f, 500.0f, {0.0f, 20.0f}, slots);
    EXPECT_EQ(layout.orderFacing, (std::array<float, 2>{0.0f, 1.0f}));
}

// Sets the two fields these queue tests turn on: distance gives the place within a batch, and
// entryID finds an earlier order for the same entry.
GUnitOrder Order(uint32_t entryID, float distance) {
    GUnitOrder order;
    order.entryID = entryID;
    order.distance = distance;
    return order;
}

// The first batch holds 2 and 3 at 10, 1 at 30, and 4, whose NaN goes last. NaN is unordered
// against every number, so a bare less-than would break the rules a sort relies on. The second
// order for entry 2 then takes it out of the first batch, leaving 3, 1, 4.
TEST(UnitOrderQueueTest, BatchesKeepNearestFirstAndALaterOrderReplacesAnEarlierOne) {
    GUnitOrderQueue queue;
    queue.OpenBatch();
    queue.Add(Order(1, 30.0f));
    queue.Add(Order(2, 10.0f));
    queue.Add(Order(3, 10.0f));
    queue.Add(Order(4, std::nanf("")));
    queue.OpenBatch();
    queue.Add(Order(2, 5.0f));
    ASSERT_EQ(queue.BatchCount(), 2u);
    std::vector<uint32_t> first;
    for (const GUnitOrder& order : queue.Batch(0))
        first.push_back(order.entryID);
    EXPECT_EQ(first, (std::vector<uint32_t>{3, 1, 4}));
    EXPECT_EQ(queue.Batch(1).size(), 1u);
    queue.Clear();
    EXPECT_EQ(queue.BatchCount(), 0u);
    // Clear drops the batches too, so an Add without OpenBatch opens one itself.
    queue.Add(Order(2, 0.0f));
    EXPECT_EQ(queue.Batch(0).size(), 1u);
}

// 40000 orders are added but only the last 20 are live, as each round replaces the one before.
// Records of replaced orders are compacted away, which keeps the store within 4096; the emptied
// batches still count and keep their indexes.
TEST(UnitOrderQueueTest, AQueueThatIsNotCarriedOutKeepsOnlyItsLiveOrders) {
    GUnitOrderQueue queue;
    // Twenty entries ordered again and again, as while the game is paused.
    for (uint32_t round = 0; round < 2000; ++round) {
        queue.OpenBatch();
        for (uint32_t entry = 1; entry <= 20; ++entry)
            queue.Add(Order(entry, static_cast<float>((entry * 7 + round) % 13)));
    }
    ASSERT_EQ(queue.BatchCount(), 2000u);
    EXPECT_LE(queue.RecordCount(), 4096u);
    for (size_t b = 0; b + 1 < queue.BatchCount(); ++b)
        ASSERT_TRUE(queue.Batch(b).empty()) << b;
    const std::vector<GUnitOrder> last = queue.Batch(1999);
    ASSERT_EQ(last.size(), 20u);
    for (size_t i = 1; i < last.size(); ++i)
        EXPECT_LE(last[i - 1].distance, last[i].distance);
    // A later order still replaces the compacted one.
    queue.OpenBatch();
    // If compaction lost track of where entry 5's order lies, this one would not find it and the
    // batch before would still hold 20.
    queue.Add(Order(5, 0.0f));
    EXPECT_EQ(queue.Batch(1999).size(), 19u);
}

// Distances are 10 - entry, so the first batch runs 5, 4, 3, 2, 1 and then loses 3. The callback
// returns each order's weight. With a limit of 3, entry 5 weighs 4 and ends the first call; 4, 2
// and 1 reach 3 exactly and end the second before the next batch starts. The last batch weighs 3
// of the 6 allowed and empties the queue. A batch is removed once its last order is served.
TEST(UnitOrderQueueTest, ServingStopsAtTheLimitBatchByBatchAndTheRestWaits) {
    GUnitOrderQueue queue;
    queue.OpenBatch();
    for (uint32_t entry = 1; entry <= 5; ++entry)
        queue.Add(Order(entry, static_cast<float>(10 - entry)));
    queue.OpenBatch();
    queue.Add(Order(20, 0.0f));
    queue.Add(Order(21, 1.0f));
    // Entry 3's order moves to the second batch; the first batch no longer holds it.
    queue.Add(Order(3, 0.5f));
    struct Step {
        uint32_t limit;
        std::vector<uint32_t> served;
        size_t batchesLeft;
    };
    // Entry 5 weighs 4 units: the order that crosses the limit is served whole.
    const Step steps[] = {
        {3, {5}, 2},
        {3, {4, 2, 1}, 1},
        {6, {20, 3, 21}, 0},
        {6, {}, 0},
    };
    for (const Step& step : steps) {
        std::vector<uint32_t> served;
        queue.Serve(step.limit, [&](const GUnitOrder& order) -> uint32_t {
            served.push_back(order.entryID);
            return order.entryID == 5 ? 4 : 1;
        });
        EXPECT_EQ(served, step.served);
        EXPECT_EQ(queue.BatchCount(), step.batchesLeft);
    }
    // An order for an entry served earlier is a fresh one.
    queue.Add(Order(5, 1.0f));
    ASSERT_EQ(queue.Batch(0).size(), 1u);
}

class GroupOrderTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        spear = &Template("Spearman");
    }
    std::vector<uint32_t> OrderedIDs(size_t batch) {
        std::vector<uint32_t> ids;
        for (const GUnitOrder& order : scenario->UnitOrders().Batch(batch))
            ids.push_back(order.entryID);
        return ids;
    }
    GUnitBITemplate* spear = nullptr;
};

// The drag runs from the destination to the last two arguments, so 508 is a length of exactly 8,
// which is not enough, and 508.5 is.
TEST_F(GroupOrderTest, ASingleEntryFacesTheDragOnlyWhenItIsLongerThanEight) {
    GUnitBI& unit = Make(*spear, 1, 100, 100);
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(unit), false);
    player.TaskToLocation({500, 500, 1}, true, 500.0f, 508.0f);
    player.TaskToLocation({500, 500, 1}, false, 500.0f, 508.5f);
    GUnitOrderQueue& queue = scenario->UnitOrders();
    ASSERT_EQ(queue.BatchCount(), 2u);
    // The second order replaced the first.
    EXPECT_TRUE(queue.Batch(0).empty());
    const GUnitOrder order = queue.Batch(1).at(0);
    EXPECT_EQ(order.facing, (std::array<float, 2>{0.0f, 1.0f}));
    EXPECT_EQ(order.destination.walkLevel, 1);
    EXPECT_FALSE(order.flag);
    EXPECT_EQ(order.targetID, 0u);

    // Repeats the drag of exactly 8 in an order that nothing replaces, since the first one's
    // facing could no longer be read. The new order takes the next formation ID.
    player.TaskToLocation({500, 500, 0}, true, 500.0f, 508.0f);
    EXPECT_EQ(queue.Batch(2).at(0).facing, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(queue.Batch(2).at(0).formationID, order.formationID + 1);
}

TEST_F(GroupOrderTest, AQueuedOrderPausesTargetSearchesAndTheNextStepServesTheQueue) {
    GUnitCreature& lone = Creature(Make(*spear, 1));
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitCreature& member = Creature(Make(*spear, 1, 300, 300));
    GBattalion& troop = Battalion(squad, 1, {&member});
    for (const GSelectionEntry& entry : {Entry(lone), Entry(troop)}) {
        GPlayer& player = Player(1);
        player.ClearSelection();
        player.AddToSelection(entry, false);
        player.TaskToLocation({500, 500, 0}, false, 500.0f, 500.0f);
    }
    ASSERT_EQ(scenario->UnitOrders().BatchCount(), 2u);
    // Read before the step, which empties the queue. The ID and the pause are on the creatures by
    // then, so they are set when the order is queued, not when it is served; for a battalion the
    // pause reaches its member.
    const uint32_t first = scenario->UnitOrders().Batch(0).at(0).formationID;
    EXPECT_EQ(lone.FormationID, first);
    EXPECT_EQ(lone.AutoTargetPause, 0xffffffu);
    EXPECT_EQ(member.AutoTargetPause, 0xffffffu);
    Step();
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 0u);
}

TEST_F(GroupOrderTest, BuildingsTakeTheGroundOrderAsTheirRallyPointAndQueueAnEmptyBatch) {
    GUnitBITemplate& barracks = Template("Barracks", test::UnitKind::Building);
    GUnitBI& house = Make(barracks, 1);
    Player(1).AddToSelection(Entry(house), false);
    Send(1, Event(2, {GEventValue(false), GEventValue::Number(300), GEventValue::Number(400),
                      GEventValue::Number(300), GEventValue::Number(400), GEventValue::Number(1)}));
    const GMapLocation rally = Building(house).RallyPoint;
    EXPECT_EQ((std::array<float, 2>{rally.x, rally.y}), (std::array<float, 2>{300, 400}));
    EXPECT_EQ(rally.walkLevel, 1);
    ASSERT_EQ(scenario->UnitOrders().BatchCount(), 1u);
    // The batch is opened even when no entry needs an order, so code that reads a batch must not
    // count on a first element.
    EXPECT_TRUE(scenario->UnitOrders().Batch(0).empty());
}

TEST_F(GroupOrderTest, ATaskOnACreatureOfAnOwnSelectedBattalionOrdersEveryoneElse) {
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& member = Make(*spear, 1, 50, 50);
    GBattalion& troop = Battalion(squad, 1, {&member});
    GUnitBI& near = Make(*spear, 1, 90, 100);
    GUnitBI& far = Make(*spear, 1, 10, 100);
    GUnitBI& idle = Make(*spear, 1, 20, 20);
    // With this bit cleared the unit stays selected but gets no order, like the garrisoned one
    // below.
    idle.Flags &= ~0x1000u;
    GUnitBI& garrisoned = Make(*spear, 1, 20, 30);
    garrisoned.Flags |= GMapObjectFlags::Garrisoned;
    GPlayer& player = Player(1);
    for (GUnitBI* unit : {&near, &far, &idle, &garrisoned})
        player.AddToSelection(Entry(*unit), false);
    player.AddToSelection(Entry(troop), false);

    Send(1, Event(1, {GEventValue(true), GEventValue::ObjectID(member.ID)}));
    ASSERT_EQ(scenario->UnitOrders().BatchCount(), 1u);
    // Nearest the target first.
    EXPECT_EQ(OrderedIDs(0), (std::vector<uint32_t>{near.ID, far.ID}));
    for (const GUnitOrder& order : scenario->UnitOrders().Batch(0)) {
        EXPECT_EQ(order.targetID, member.ID);
        EXPECT_TRUE(order.flag);
    }

    // One taskable entry is ordered straight to the target's location.
    player.ClearSelection();
    player.AddToSelection(Entry(near), false);
    GUnitBI& enemy = Make(*spear, 2, 400, 100);
    Send(1, Event(1, {GEventValue(false), GEventValue::ObjectID(enemy.ID)}));
    // No step ran in between, so the first batch is still queued and this order is found in batch
    // 1.
    const GUnitOrder order = scenario->UnitOrders().Batch(1).at(0);
    EXPECT_EQ(order.destination.x, 400.0f);
    EXPECT_EQ(order.targetID, enemy.ID);
}

// A formation spacing, where set, is used in place of the collision radius, and either is
// multiplied by the scale: 3 * 2 = 6 for one unit and 1 * 2 = 2 for the other.
TEST_F(GroupOrderTest, GroupRadiiComeFromFormationSpacingOrCollisionRadius) {
    GUnitBITemplate& spaced = Template("Pikeman");
    CreatureTemplate(spaced).FormationSpacing = 3.0f;
    spear->CollisionRadius = 1.0f;
    GUnitBI& a = Make(spaced, 1, 100, 100);
    a.SetScale(2.0f, 2.0f, 2.0f);
    GUnitBI& b = Make(*spear, 1, 100, 110);
    b.SetScale(2.0f, 2.0f, 2.0f);
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(a), false);
    player.AddToSelection(Entry(b), false);
    // Ordered east, one column: a (radius 6) leads, b (radius 2) stands 6 + 1 + 2 behind.
    player.TaskToLocation({1000, 105, 0}, false, 1000, 105);
    const std::vector<GUnitOrder> orders = scenario->UnitOrders().Batch(0);
    ASSERT_EQ(orders.size(), 2u);
    // A batch is sorted by distance, not by selection, so the two orders are told apart by their
    // entry. The group's centre (100, 105) is level with the goal, which puts the whole row
    // distance in x.
    float ax = 0, bx = 0;
    for (const GUnitOrder& order : orders)
        (order.entryID == a.ID ? ax : bx) = order.destination.x;
    EXPECT_FLOAT_EQ(std::abs(ax - bx), 9.0f);
}

TEST_F(GroupOrderTest, AnActionerRunsWithActionerTableSetAndClearedAfterwards) {
    // The press handler notes ActionerTable.Power and the argument after the actioner's name.
    ASSERT_TRUE(Define("Seen", "{n = 0}"));
    // Each call appends two values at the counter n, so two spearmen leave 4, 9, 4, 9, and a third
    // call would show as n = 6.
    spear->AddActioner("Charge").Func =
        Handler("function(unit, name, x) Seen[Seen.n + 1] = ActionerTable.Power Seen[Seen.n + 2] = x Seen.n = Seen.n + 2 end");
    GUnitBITemplate& other = Template("Archer");
    GUnitBI& a = Make(*spear, 1);
    GUnitBI& b = Make(*spear, 1);
    GUnitBI& c = Make(other, 1);
    GPlayer& player = Player(1);
    for (GUnitBI* unit : {&a, &b, &c})
        player.AddToSelection(Entry(*unit), false);
    // A known value put in first shows that an event no selected unit has an actioner for leaves
    // ActionerTable alone.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("ActionerTable")),
                        LuaValue::Number(1));

    GInputEvent unknown = Event(8, {GEventValue("Retreat")});
    Send(1, unknown);
    EXPECT_FALSE(player.actionersChanged);
    EXPECT_EQ(Evaluate("ActionerTable").AsNumber(), 1.0f);

    // The first parameter is the actioner's name, the next one reaches the handler as its argument
    // x, and the named value becomes a field of ActionerTable.
    GInputEvent event = Event(8, {GEventValue("Charge"), GEventValue::Number(9)});
    event.named["Power"] = GEventValue::Number(4);
    Send(1, event);
    // Both spearmen, not the archer.
    EXPECT_TRUE(Evaluate("Seen.n == 4 and Seen[1] == 4 and Seen[2] == 9 and Seen[3] == 4 and Seen[4] == 9").IsTrue());
    // The 1 set above is not brought back: the global ends as nil, so a script cannot keep a value
    // of its own under this name.
    EXPECT_TRUE(Evaluate("ActionerTable == nil").IsTrue());
    EXPECT_TRUE(player.actionersChanged);
}

} // namespace
