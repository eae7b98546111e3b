// The BuildingObject and BuildingObjectTemplate script classes: members, methods, the constructor, and
// the errors of wrong use and of values that outlive their building or template.
#include "building_test_fixture.h"

namespace unit_test {
namespace {

// Tests the script view of a building, B, and its template, T, including the queue of units being
// made, the rally and spawn points, and the errors for wrong calls. A test runs Lua statements and
// then looks at the C++ building, or asks Lua for a condition. This helper flattens the queue, in
// order, into pairs that compare with one EXPECT_EQ. The building and its template have separate
// lifetimes, so the last test removes them one after the other and checks the values Lua kept from
// each.
std::vector<std::pair<std::string, uint32_t>> Orders(const GUnitBuilding& b) {
    std::vector<std::pair<std::string, uint32_t>> orders;
    // Total and progress are packed into one number, so a total of 7 with a progress of 3 becomes
    // 7003. This stays unambiguous while the progress is below 1000.
    for (const GGestationEntry& entry : b.GestationQueue)
        orders.emplace_back(entry.ActionerName, entry.total * 1000 + entry.progress);
    return orders;
}

// The rows build on each other, since they share one building and one template. The spawn point
// set by SetSP, for example, is still 1.5 when the template's is changed to 7, which shows that
// the two are separate.
TEST_F(BuildingTest, MembersReadAndWriteTheBuildingAndItsTemplate) {
    // Level is cut to a whole number, and a table given for it stores 0. An actioner that is not
    // in the queue reports a completion of 1, not 0. The rally point reads as three times -1 until
    // it is set, and its level of 2.9 is stored as 2.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "B.GestationRate == 1 and B.Level == 1 and B.SpawnPoint.x == 0 and B.HitPointCap == 1"},
        {"B.GestationRate = 'x'", "B.GestationRate == 0"},
        {"B.Level = 2.7", "B.Level == 2"},
        {"B.Level = {}", "B.Level == 0"},
        {"B.SpawnPoint = {3, 4}", "B.SpawnPoint.x == 3 and B.SpawnPoint.y == 4 and T.SpawnPoint.x == 0"},
        {"B.SpawnPoint.y = 9", "B.SpawnPoint.y == 9"},
        {"B:SetSP(1.5, 2)", "B.SpawnPoint.x == 1.5 and B.SpawnPoint.y == 2"},
        {"T.SpawnPoint = 'x'", "T.SpawnPoint.x == 0 and T.SpawnPoint.y == 0"},
        {"T.SpawnPoint.x = 7", "T.SpawnPoint.x == 7 and B.SpawnPoint.x == 1.5"},
        {"P = function() end T.OnGestationFinished = P", "T.OnGestationFinished == P"},
        // Through a building the template's handler is not reached: custom properties come first.
        {"", "B.OnGestationFinished == nil and B.PopValue == 0"},
        {"", "B:GetCurrentGestationTemplate() == nil and B:GetCurrentGestationTime() == 0"},
        {"", "B:GetCurrentGestationPeriod() == 0 and B:GetGestationCompletionPercent('A') == 1"},
        {"P, L, C = B:GetRallyPoint()", "P == -1 and L == -1 and C == -1"},
        {"B:SetRP(3, 4, 2.9) P, L, C = B:GetRallyPoint()", "P == 3 and L == 4 and C == 2"},
        {"B:SetRallyTarget(B)", "true"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    // A building may be its own rally target, and the target is held by ID.
    EXPECT_EQ(building->RallyTargetID, building->ID);
}

// Only names of creature templates start an order: an unknown name and the building template
// Barracks are passed over without an error. Case does not matter in the template name, as
// 'pikeman' shows.
TEST_F(BuildingTest, MethodsQueueOrdersOfCreatureTemplatesOnly) {
    // AddGestatingUnit scales its time by 4 and by the rate: 10 x 4 x 1.5 = 60, and 2.6 x 4 = 10.4
    // is cut to 10. With the rate at 0 the order still joins the queue, with a total of 0. AddGU
    // takes total and progress directly and cuts both, so 7.9 and 3.9 become 7 and 3.
    const struct {
        const char* statements;
        std::vector<std::pair<std::string, uint32_t>> orders;
    } cases[] = {
        {"B.GestationRate = 1.5 B:AddGestatingUnit('Pikeman', 'A', 10)", {{"A", 60000}}},
        {"B:AddGestatingUnit('pikeman', 'A', 2.6)", {{"A", 10000}}},
        {"B:AddGU('Pikeman', 'A', 7.9, 3.9)", {{"A", 7003}}},
        {"B:AddGU('Nobody', 'A', 7, 3) B:AddGestatingUnit('Barracks', 'A', 5)", {}},
        {"B.GestationRate = 'x' B:AddGestatingUnit('Pikeman', 'Z', 5)", {{"Z", 0}}},
        {"B:AddGU('Pikeman', 'A', 8, 2) B:AddGU('Pikeman', 'B', 4, 0) P = B:RemoveGestatingUnit('A')"
         " L = B:RemoveGestatingUnit('A')",
         {{"B", 4000}}},
    };
    for (const auto& c : cases) {
        // Queue and rate are reset for each row, because some rows change the rate and the
        // expected lists hold that row's orders alone.
        building->GestationQueue.clear();
        building->GestationRate = 1.0f;
        ASSERT_TRUE(Run(c.statements)) << c.statements << test::CapturedErrors::Last();
        EXPECT_EQ(Orders(*building), c.orders) << c.statements;
    }
    // P and L come from the last row: the first removal found an order for A, and the second found
    // none left.
    EXPECT_TRUE(Holds("", "P == true and L == false"));
    ASSERT_TRUE(Run("B:AddGU('Pikeman', 'B', 4, 0) B:AddGU('Pikeman', 'A', 8, 2)"));
    // The queue is now B, B, A. The current values come from the order at the front, with progress
    // 0 and a period of 4 / 4 = 1, and A stands at 2 / 8 = 0.25.
    EXPECT_TRUE(Holds("",
                      "B:GetGestatingCount('B') == 2 and B:GetCurrentGestationTemplate() == 'Pikeman' and "
                      "B:GetCurrentGestationTime() == 0 and B:GetCurrentGestationPeriod() == 1 and "
                      "B:GetGestationCompletionPercent('A') == 0.25"));
}

// SetRallyPoint copies the object's position, with its MapLevel as the walk level, while
// SetRallyTarget stores its ID. A plain BI unit serves for both, so the object need not be a
// building.
TEST_F(BuildingTest, RallyPointsComeFromMapObjects) {
    GUnitBI& flag = MakeBI(tower, 120, 140);
    flag.MapLevel = 2;
    SetGlobalObject("O", flag);
    ASSERT_TRUE(Run("B:SetRallyPoint(O) B:SetRallyTarget(O)"));
    EXPECT_EQ(building->RallyPoint.x, 120.0f);
    EXPECT_EQ(building->RallyPoint.y, 140.0f);
    EXPECT_EQ(building->RallyPoint.walkLevel, 2);
    EXPECT_EQ(building->RallyTargetID, flag.ID);
}

TEST_F(BuildingTest, WrongUseRaisesItsExactError) {
    // A call with a dot shifts the arguments, so a number or a BI template lands in the place of
    // self and is refused there. For the duplicate constructor just the template's name is looked
    // for in the message.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"B:AddGU('Pikeman', 'A', 1)", "Incorrect number of paramters wanted 4 got 3"},
        {"B:AddGU('Pikeman', 'A', 1, 'x')", "Paramter 4 incorrect type wanted Number got String"},
        {"B:AddGestatingUnit(1, 'A', 1)", "Paramter 1 incorrect type wanted String got Number"},
        {"B:SetRP(1, 2)", "Incorrect number of paramters wanted 3 got 2"},
        {"B:SetSP(1, {})", "Paramter 2 incorrect type wanted Number got Table"},
        {"B:GetRallyPoint(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"B:RemoveGestatingUnit()", "Incorrect number of paramters wanted 1 got 0"},
        {"B.GetGestatingCount(5, 'A')", "Self Parameter incorrect type wanted BuildingObject got Number"},
        {"P = NewBIObjectTemplate('Wall') B.AddGU(P, 'A', 'B', 1, 2)",
         "Self Parameter incorrect type wanted BuildingObject"},
        {"B.AddGU = 1", "BuildingObject member \"AddGU\" is read only"},
        {"B.Nothing = 1", "UnitBuilding has no member named \"Nothing\""},
        {"T.Nothing = 1", "BuildingObjectTemplate has no member named \"Nothing\""},
        {"P = T.Nothing", "BuildingObjectTemplate has no member named \"Nothing\""},
        {"P = NewUnitBuildingTemplate()", "Incorrect number of paramters wanted 1 got 0"},
        {"P = NewUnitBuildingTemplate(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"P = NewBuildingObjectTemplate('Barracks')", "Barracks"},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
    // A refused call must not leave a half-made order behind.
    EXPECT_TRUE(building->GestationQueue.empty());
}

// The building goes first and its template later, so values taken from the one are shown to fail
// while the other still exists.
TEST_F(BuildingTest, ValuesKeptAfterTheBuildingOrTemplateIsGoneRaise) {
    Declare({"S", "M"});
    // S and P are the spawn point accessors of the building and the template; both are fetched
    // while their owners live.
    ASSERT_TRUE(Run("S = B.SpawnPoint M = B.AddGU P = T.SpawnPoint"));
    // The fixture's building pointer dangles from here on and is not used again.
    map->DeleteObject(building);
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"L = B.Level", "Attempt to access Building that no longer exists"},
        {"B.Level = 1", "Attempt to access Building that no longer exists"},
        {"M(B, 'Pikeman', 'A', 1, 1)", "Self Parameter incorrect type wanted BuildingObject"},
        {"S.x = 1", "no longer exists"},
        {"L = S.y", "no longer exists"},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
    // The map goes before the templates its objects were made from, and both routes to the
    // registry are cut before owned is reset.
    map.reset();
    objectWorld.SetRegistry(nullptr);
    template_registry.exchange(nullptr);
    owned.reset();
    // The first statement uses an accessor kept from before, the second asks the template value
    // for a new one; both must raise.
    for (const char* statements : {"P.x = 1", "L = T.SpawnPoint"}) {
        const std::string raised = ErrorOf(statements);
        EXPECT_NE(raised.find("no longer exists"), std::string::npos) << statements << " raised " << raised;
    }
}

} // namespace
} // namespace unit_test
