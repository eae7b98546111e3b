// Queued unit orders served by the creature code: at most six units a step, nearest first, batch by
// batch, battalions counted by their members, units resolved by ID when their turn comes.
#include "battalion_fixture.h"

#include "map/g_unit_order_queue.h"
#include "scenario/g_selection_list.h"

namespace battalion_test {
namespace {

// Files orders in the scenario's queue, advances the game with Step and reads the result from
// which creatures have left the Idle action. A test opens a batch before adding orders built by
// the two To helpers, except the player test, where TaskToLocation fills the queue. Since the
// step's share is six units, the expectations turn on who falls inside the first six and who waits
// for the next Step. The path map is built in SetUp after the base fixture's own set-up.
class UnitOrderDispatchTest : public BattalionFixture {
protected:
    void SetUp() override {
        BattalionFixture::SetUp();
        BuildPathMap();
    }
    GUnitCreature& Creature(float x, float y) {
        const uint32_t id = scenario->NextObjectID(archers.Name);
        return *map->NewObject(state, &archers, id, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1)
                    ->As<GUnitCreature>();
    }
    // Only builds the order; the caller adds it. The distance is the sort key exactly as given and
    // is not worked out from the destination, so a test can set an order of service unrelated to
    // where the units stand.
    static GUnitOrder To(GUnitBI& unit, float distance, GMapLocation where = {1000, 1000, 0}) {
        GUnitOrder order;
        order.unit = &unit;
        order.entryID = unit.ID;
        order.destination = where;
        order.distance = distance;
        return order;
    }
    static GUnitOrder To(GBattalion& battalion, float distance, GMapLocation where = {1000, 1000, 0}) {
        GUnitOrder order;
        order.battalion = &battalion;
        order.entryID = battalion.ID;
        order.destination = where;
        order.distance = distance;
        return order;
    }
    // Any action other than Idle counts, so this tells an ordered creature from a waiting one only
    // while nothing else has set it acting.
    static bool Ordered(const GUnitCreature& c) { return c.Action.Type() != GCreatureActionType::Idle; }
    GUnitOrderQueue& Queue() { return scenario->UnitOrders(); }

    GUnitCreatureTemplate archers{"Archers"};
};

// Creature i has key i, so the first Step serves keys 0 to 5 and the second serves 6 to 9. The
// batch must be gone once its last order is served.
TEST_F(UnitOrderDispatchTest, TenCreaturesMoveSixNearestFirstThenTheOtherFour) {
    std::vector<GUnitCreature*> creatures;
    for (int i = 0; i < 10; ++i)
        creatures.push_back(&Creature(200 + 20.0f * i, 300));
    Queue().OpenBatch();
    // Filed farthest first; the key decides.
    for (int i = 9; i >= 0; --i)
        Queue().Add(To(*creatures[i], static_cast<float>(i)));
    Step();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Ordered(*creatures[i]), i < 6) << i;
    Step();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Ordered(*creatures[i])) << i;
    EXPECT_EQ(Queue().BatchCount(), 0u);
}

// Twelve members exceed the share of six, yet the battalion is neither split nor held back. It
// uses up the step, so the lone creature with the larger key waits for the next one.
TEST_F(UnitOrderDispatchTest, ABattalionOfTwelveTakesTheWholeStepEvenAsTheFirstOrder) {
    soldiers.MaxMemberCap = 16;
    soldiers.InitialMemberCap = 12;
    std::shared_ptr<GBattalion> b = Make(300, 300);
    ASSERT_EQ(b->MemberCount(), 12);
    GUnitCreature& alone = Creature(200, 600);
    Queue().OpenBatch();
    Queue().Add(To(*b, 1));
    Queue().Add(To(alone, 2));
    Step();
    for (const auto& entry : b->Members())
        EXPECT_TRUE(Ordered(*entry.second)) << entry.first;
    EXPECT_FALSE(Ordered(alone));
    Step();
    EXPECT_TRUE(Ordered(alone));
}

// The second batch has the smaller keys, 4 to 7 against 100 to 103, but the first batch's four go
// first. The two places left in the step pass to the next batch, to keys 4 and 5, so creatures 6
// and 7 wait.
TEST_F(UnitOrderDispatchTest, TheFirstTasksOrdersAllGoBeforeTheSecondsWhateverTheDistances) {
    std::vector<GUnitCreature*> creatures;
    for (int i = 0; i < 8; ++i)
        creatures.push_back(&Creature(200 + 20.0f * i, 300));
    Queue().OpenBatch();
    for (int i = 0; i < 4; ++i)
        Queue().Add(To(*creatures[i], 100.0f + i));
    Queue().OpenBatch();
    for (int i = 4; i < 8; ++i)
        Queue().Add(To(*creatures[i], static_cast<float>(i)));
    Step();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Ordered(*creatures[i]), i < 6) << i;
}

// Ten orders are filed, but the battalion's and creature 1's find no unit and creature 0 has two.
// Seven creatures remain, and six of them must move in one step; a place spent on a missing unit
// or on the replaced order would leave fewer.
TEST_F(UnitOrderDispatchTest, OrdersWhoseUnitsWentCostNothingAndALaterOrderReplacesAnEarlierOne) {
    std::vector<GUnitCreature*> creatures;
    for (int i = 0; i < 8; ++i)
        creatures.push_back(&Creature(200 + 20.0f * i, 300));
    std::shared_ptr<GBattalion> b = Make(600, 600);
    // Kept apart because the battalion is looked up by ID after the test has let go of it.
    const uint32_t battalionId = b->ID;
    std::vector<GUnitOrder> orders{To(*b, 0)};
    for (int i = 0; i < 8; ++i)
        orders.push_back(To(*creatures[i], 1.0f + i));
    // The first creature's second order goes to another place, and is the one carried out.
    orders.push_back(To(*creatures[0], 1.0f, {500, 900, 0}));
    // The battalion and the second creature go before the orders are served.
    for (const auto& entry : b->Members())
        entry.second->Flags |= 0x40;
    // The test's own reference has to go too, after the loop that reads the members through it,
    // before the Step that is to remove the battalion.
    b.reset();
    creatures[1]->Flags |= 0x40;
    Step();
    ASSERT_FALSE(scenario->BattalionIndex().find(battalionId));
    // With creature 1 erased, indexes 0 to 6 stand for the survivors in key order, so the plain i
    // < 6 check below still holds.
    creatures.erase(creatures.begin() + 1);
    Queue().OpenBatch();
    for (const GUnitOrder& order : orders)
        Queue().Add(order);
    Step();
    for (size_t i = 0; i < creatures.size(); ++i)
        EXPECT_EQ(Ordered(*creatures[i]), i < 6) << i;
    // The path's last point shows which of creature 0's two orders was carried out: x 500 and y
    // 900 come from the later one, while the earlier led to 1000, 1000.
    ASSERT_FALSE(creatures[0]->Path.empty());
    EXPECT_EQ(creatures[0]->Path.back().x, 500.0f);
    EXPECT_EQ(creatures[0]->Path.back().y, 900.0f);
}

TEST_F(UnitOrderDispatchTest, APlayersTaskPausesTargetSearchesUntilTheOrderIsCarriedOut) {
    GUnitCreature& archer = Creature(200, 300);
    std::shared_ptr<GBattalion> b = Make(400, 400);
    GPlayer& player = Player(1);
    player.AddToSelection(GSelectionEntry(&archer, nullptr), false);
    player.AddToSelection(GSelectionEntry(nullptr, b.get()), false);
    player.TaskToLocation({1200, 1200, 0}, false, 1200.0f, 1200.0f);
    ASSERT_EQ(Queue().BatchCount(), 1u);
    // Read before any Step, while the batch still exists, to compare with the formation ID already
    // set on the archer.
    const uint32_t formationId = Queue().Batch(0).at(0).formationID;
    EXPECT_EQ(archer.AutoTargetPause, 0xffffffu);
    EXPECT_EQ(archer.FormationID, formationId);
    for (const auto& entry : b->Members())
        EXPECT_EQ(entry.second->AutoTargetPause, 0xffffffu);
    // The battalion stands nearer and takes the first step's share whole; the archer goes next.
    Step();
    EXPECT_TRUE(b->IsMoving());
    EXPECT_FALSE(Ordered(archer));
    Step();
    EXPECT_TRUE(Ordered(archer));
}

// The tower stands 600 from the battalion. A reach of 1500 covers that, so the click handler runs
// nine times and the battalion stays put; a reach of 10 does not, so no click comes and it moves.
TEST_F(UnitOrderDispatchTest, ABattalionActsOnANearBuildingAndMovesInFormationToAFarOne) {
    ASSERT_TRUE(Run("Saved.clicks = 0 Saved.Click = function(u, o, f) Saved.clicks = Saved.clicks + 1 end"))
        << LastError();
    state.Push(Evaluate("Saved.Click"));
    soldiers.ClickOnUnit = state.MakeRef(-1);
    state.SetTopIndex(-2);
    GUnitBITemplate towers("Towers");
    struct Case {
        const char* name;
        float reach;
        float clicks;
        bool moving;
    };
    for (const Case c : {Case{"within reach", 1500, 9, false}, Case{"beyond reach", 10, 0, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run("Saved.clicks = 0"));
        soldiers.IgnoreAttackTaskDistance = c.reach;
        std::shared_ptr<GBattalion> b = Make(300, 300);
        GMapObjectBase* tower = map->NewObject(state, &towers, scenario->NextObjectID("Towers"),
                                               {900, 300, 0}, 0, {1, 0, 0}, {0, 0, 1}, 2);
        GUnitOrder order = To(*b, 1, tower->Location());
        order.targetID = tower->ID;
        Queue().OpenBatch();
        Queue().Add(order);
        Step();
        EXPECT_EQ(Evaluate("Saved.clicks").AsNumber(), c.clicks);
        EXPECT_EQ(b->IsMoving(), c.moving);
        // Both the members and the tower are cleared away, and a Step run, so that the next case
        // starts without units from this one.
        for (const auto& entry : b->Members())
            entry.second->Flags |= 0x40;
        tower->Flags |= 0x40;
        b.reset();
        Step();
    }
}

} // namespace
} // namespace battalion_test
