// Battalions and corpses made on a map: formation slots and member caps, IDs and creation events,
// the placement transform, battalions around saved creatures, the battalions of a cell, and bad input.
#include "objects_test_support.h"
#include "unit_services_double.h"

#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "support/installed_service.h"

#include <cmath>
#include <utility>

namespace objects_test {
namespace {

// Each test runs with a double installed as the unit service and a battalion template whose
// formation it sets itself.
class BattalionCreation : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        test::InstallService(unit_services, &services);
        battalion = std::make_shared<BattalionTemplateDouble>("elf-archers");
    }
    void TearDown() override {
        // The service is uninstalled before the fixture goes, since the installed pointer refers
        // to its own member.
        test::InstallService(unit_services, nullptr);
        ObjectsTest::TearDown();
    }
    // Slot k lies at (10 k, k mod 3) in the battalion's frame.
    void GiveFormation(int32_t cap, int slots) {
        // Cap and slot count are set independently, so that either can be the smaller one. The old
        // slots are cleared because some tests call this several times.
        battalion->initialMemberCap = cap;
        battalion->formation.clear();
        for (int k = 0; k < slots; ++k)
            battalion->formation.push_back({10.0f * k, static_cast<float>(k % 3)});
    }
    // The caller should hold on to the result: for a battalion without members it is the only
    // owner.
    std::shared_ptr<GBattalion> Raise(float x, float y, int32_t player, float dx, float dy) {
        return map->NewBattalion(state, battalion.get(), {x, y, 0}, player, dx, dy);
    }
    // Gives null both for an unknown ID and for an object that is not a creature.
    CreatureDouble* Creature(uint32_t id) { return dynamic_cast<CreatureDouble*>(index.Find(id)); }

    UnitServicesDouble services;
    std::shared_ptr<BattalionTemplateDouble> battalion;
};

// The number of members is the smaller of cap and slots, and a negative cap counts as zero. A
// battalion without members is still made.
TEST_F(BattalionCreation, MembersFillTheFirstSlotsUpToTheCapFacingTheDirection) {
    struct Case {
        int32_t cap;
        int slots;
        size_t made;
    };
    for (const Case& c : {Case{8, 12, 8}, Case{8, 5, 5}, Case{0, 3, 0}, Case{-2, 3, 0}}) {
        SCOPED_TRACE(::testing::Message() << "cap " << c.cap << ", " << c.slots << " slots");
        GiveFormation(c.cap, c.slots);
        // The log outlives a single case, so the entries of the previous battalion have to go
        // first.
        TestObject::createdLog().clear();
        // Read before the battalion is made: it takes counter + 1, and its members take the IDs
        // that follow.
        const uint32_t battalionId = scenario.counter + 1;
        std::shared_ptr<GBattalion> made = Raise(300, 400, 5, 0, 1);
        ASSERT_NE(made, nullptr);
        const BattalionRecord& record = *UnitServicesDouble::Record(made.get());
        EXPECT_EQ(record.id, battalionId) << "the battalion takes its ID before its members";
        EXPECT_EQ(record.player, 5);
        ASSERT_EQ(record.members.size(), c.made);
        std::vector<std::pair<uint32_t, bool>> completed;
        for (size_t k = 0; k < c.made; ++k) {
            const uint32_t id = battalionId + 1 + static_cast<uint32_t>(k);
            EXPECT_EQ(record.members[k], id) << "fresh IDs in formation order";
            completed.push_back({id, true});
            CreatureDouble* creature = Creature(id);
            ASSERT_NE(creature, nullptr);
            const GFormationSlot slot = battalion->formation[k];
            // Facing (0, 1) turns a slot (ox, oy) into the offset (-oy, ox).
            EXPECT_EQ(creature->x, 300.0f - slot.y);
            EXPECT_EQ(creature->y, 400.0f + slot.x);
            EXPECT_EQ(creature->Forward, (GVector3{0, 1, 0}));
            EXPECT_EQ(creature->Upward, (GVector3{0, 0, 1}));
            EXPECT_EQ(creature->Hover, 0.0f);
            EXPECT_EQ(creature->player, 5);
            // Shows that the creature was linked into its cell under the battalion's player and
            // not just created.
            EXPECT_NE(creature->CurrentCell->players[5].creatures.head, nullptr);
        }
        EXPECT_EQ(TestObject::createdLog(), completed) << "members are completed in increasing ID";
    }
}

TEST_F(BattalionCreation, TheMapCopyTurnsTheFacingAndPlacesEachMember) {
    GiveFormation(1, 1);
    // Replaces the slot from GiveFormation with one whose coordinates differ and are not zero, so
    // swapped or negated axes change the result.
    battalion->formation = {{10.0f, 5.0f}};
    // The last six numbers are two rows of a transform: x' = 0 * x - 1 * y + 600 and y' = 1 * x +
    // 0 * y + 50. It is applied to each member's finished position, so (95, 210) becomes (390,
    // 145).
    map->PlacementTransform = {1, 0.0f, -1.0f, 600.0f, 1.0f, 0.0f, 50.0f};
    std::shared_ptr<GBattalion> made = Raise(100, 200, 1, 1, 0);
    ASSERT_NE(made, nullptr);
    CreatureDouble* creature = Creature(UnitServicesDouble::Record(made.get())->members.at(0));
    ASSERT_NE(creature, nullptr);
    // Facing (1, 0) turns to (0, 1); the slot's offset (-5, 10) gives (95, 210), placed at (390, 145).
    EXPECT_EQ(creature->x, 390.0f);
    EXPECT_EQ(creature->y, 145.0f);
    EXPECT_EQ(creature->Forward, (GVector3{0, 1, 0}));
}

TEST_F(BattalionCreation, WhileASavedMapLoadsMembersWaitInIncreasingID) {
    GiveFormation(3, 3);
    std::shared_ptr<GBattalion> made;
    {
        // While the switch is off, creation events are held back. The inner scope turns it on
        // again before the checks, and the battalion is declared outside so that it outlives the
        // scope.
        ScopedCreationSwitch loading(false);
        made = Raise(300, 300, 2, 1, 0);
    }
    const std::vector<uint32_t> members = UnitServicesDouble::Record(made.get())->members;
    EXPECT_TRUE(TestObject::createdLog().empty());
    EXPECT_EQ(map->ObjectQueues().PendingCreations(), members);
    // Only this call completes the waiting members. Restoring the switch did not do so by itself,
    // as the empty log above shows.
    map->ObjectQueues().RunPendingCreations(*map, true, false);
    ASSERT_EQ(TestObject::createdLog().size(), 3u);
    EXPECT_EQ(TestObject::createdLog()[2], (std::pair<uint32_t, bool>{members[2], true}));
}

TEST_F(BattalionCreation, HandlersThatDeleteObjectsLeaveNoFreedPointerBehind) {
    GiveFormation(3, 3);
    // The battalion takes counter + 1, so its first member is counter + 2.
    const uint32_t firstMember = scenario.counter + 2;
    TestObject::onCreated() = [&](TestObject& object) {
        // The first member's handler deletes the third while the creation events are still being
        // run. The map therefore has to look each ID up again before completing it, as a pointer
        // kept from the start would dangle.
        if (object.ID == firstMember) map->DeleteObject(index.Find(firstMember + 2));
    };
    Raise(300, 300, 0, 1, 0);
    EXPECT_EQ(TestObject::createdLog(),
              (std::vector<std::pair<uint32_t, bool>>{{firstMember, true}, {firstMember + 1, true}}))
        << "the member deleted by an earlier member's handler is not completed";

    // Now an object deletes itself during its own creation, and the maker must notice this before
    // it returns the pointer.
    TestObject::onCreated() = [&](TestObject& object) { map->DeleteObject(&object); };
    EXPECT_EQ(Make(50, 50), nullptr) << "an object its own creation handler deleted is not returned";
}

TEST_F(BattalionCreation, BadTemplatesAndMissingServicesMakeNothing) {
    GiveFormation(4, 4);
    // The counter is compared at the end, because a failed call must not use up an ID: the checks
    // have to come before the first draw.
    const uint32_t counter = scenario.counter;
    EXPECT_EQ(map->NewBattalion(state, nullptr, {300, 300, 0}, 1, 1, 0), nullptr);
    EXPECT_EQ(map->NewBattalion(state, templ.get(), {300, 300, 0}, 1, 1, 0), nullptr) << "not a battalion";
    test::InstallService(unit_services, nullptr);
    EXPECT_EQ(Raise(300, 300, 1, 1, 0), nullptr);
    // The service is put back for the second half, which makes battalions again.
    test::InstallService(unit_services, &services);
    EXPECT_EQ(scenario.counter, counter) << "no ID was drawn";
    EXPECT_EQ(index.Size(), 0u);

    // Off the map or facing NaN, the members still stand inside the world.
    for (auto [x, facingX] : {std::pair{-5000.0f, 1.0f}, std::pair{1e9f, std::nanf("")}}) {
        std::shared_ptr<GBattalion> strays = Raise(x, x, 1, facingX, 0);
        ASSERT_NE(strays, nullptr);
        for (uint32_t id : UnitServicesDouble::Record(strays.get())->members) {
            const CreatureDouble* creature = Creature(id);
            ASSERT_NE(creature, nullptr);
            EXPECT_TRUE(creature->x >= 0.0f && creature->x < map->WorldWidth()) << x;
            EXPECT_TRUE(creature->y >= 0.0f && creature->y < map->WorldHeight()) << x;
        }
    }

    // A battalion that got no member is owned by no creature: the caller's pointer keeps it alive.
    GiveFormation(0, 4);
    std::shared_ptr<GBattalion> empty = Raise(300, 300, 1, 1, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(UnitServicesDouble::Record(empty.get())->members.empty());
    // Dropping the last pointer must destroy the battalion. The double keeps only weak references,
    // so it can tell without prolonging its life.
    empty.reset();
    EXPECT_TRUE(services.made.back().expired());
}

// The saved battalion gets the ID it is given, not a fresh one, and takes its player from the
// creature.
TEST_F(BattalionCreation, ASavedBattalionFormsAroundAnExistingCreature) {
    GiveFormation(2, 2);
    std::shared_ptr<GBattalion> first = Raise(300, 300, 4, 1, 0);
    const uint32_t creatureId = UnitServicesDouble::Record(first.get())->members[0];
    GMapObjectBase* creature = index.Find(creatureId);
    std::shared_ptr<GBattalion> saved = map->NewBattalionFromCreature(battalion.get(), 900, creature);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(UnitServicesDouble::Record(saved.get())->id, 900u);
    EXPECT_EQ(UnitServicesDouble::Record(saved.get())->player, 4) << "the creature's player";
    EXPECT_EQ(UnitServicesDouble::Record(saved.get())->members, std::vector<uint32_t>{creatureId});
    uint32_t battalionId = 0;
    // The creature already belonged to the first battalion. Joining the saved one replaces that
    // link, so a creature has one battalion at a time.
    EXPECT_EQ(services.BattalionOf(*creature, battalionId), saved.get()) << "the creature's new battalion";

    TestObject* plain = Make(20, 20);
    EXPECT_EQ(map->NewBattalionFromCreature(battalion.get(), 901, plain), nullptr) << "not a creature";
    EXPECT_EQ(map->NewBattalionFromCreature(battalion.get(), 902, nullptr), nullptr);
    EXPECT_EQ(map->NewBattalionFromCreature(nullptr, 903, creature), nullptr);
    EXPECT_EQ(map->NewBattalionFromCreature(templ.get(), 904, creature), nullptr) << "not a battalion";
}

// The names give the expected order by ID, not the order of creation: ID 5 is made later than the
// battalion called second.
TEST_F(BattalionCreation, ACellCollectsTheBattalionsOfItsCreaturesByID) {
    GiveFormation(2, 2);
    std::shared_ptr<GBattalion> second = Raise(300, 300, 7, 1, 0);
    // Takes the second member over into battalion 5. The other member stays behind, so both
    // battalions are still found through creatures in the cell.
    std::shared_ptr<GBattalion> first = map->NewBattalionFromCreature(
        battalion.get(), 5, index.Find(UnitServicesDouble::Record(second.get())->members[1]));
    std::shared_ptr<GBattalion> third = Raise(100, 100, 0, 1, 0);
    std::shared_ptr<GBattalion> elsewhere = Raise(900, 900, 0, 1, 0);
    // This creature is made straight from the template and so belongs to no battalion. It is
    // linked into its cell by hand, and collecting has to skip it.
    GMapObjectBase* loner = battalion->CreateObject(*map, 77, {200, 200, 0}, 0, {1, 0, 0}, {0, 0, 1}, 3);
    loner->LinkToCell(*loner->CurrentCell);
    Make(150, 150); // no creature

    GBattalionSet collected;
    map->CellByIndex(0).CollectBattalions(collected);
    const GBattalionSet expected{{5, first.get()},
                                 {UnitServicesDouble::Record(second.get())->id, second.get()},
                                 {UnitServicesDouble::Record(third.get())->id, third.get()}};
    EXPECT_EQ(collected, expected) << "each battalion once, by ID; the other cell's left out";

    // Which battalion a creature belongs to is asked of the unit service, so without one the set
    // stays empty.
    test::InstallService(unit_services, nullptr);
    GBattalionSet none;
    map->CellByIndex(0).CollectBattalions(none);
    EXPECT_TRUE(none.empty());
}

// Corpses are filed in the dead-object list and get no creation event.
class DeadObjectDouble : public TestObject {
public:
    DeadObjectDouble(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                     const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up)
        : TestObject(map, objectTemplate, id, location, hover, forward, up, GObjectKind::DeadObject) {}
    // Linking, unlinking and marking must all name the same list. Unlinking from a list other than
    // the one linked into would damage the cell's lists.
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.deadObjects, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.deadObjects, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.deadObjects); }
};

// Differs from the usual double only in being able to make dead objects; the base one yields none,
// which the corpse test checks first.
class CorpseServices : public UnitServicesDouble {
public:
    GMapObjectBase* MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                   const GMapLocation& location, float hover, const GVector3& forward,
                                   const GVector3& up, int32_t) override {
        // The player argument is ignored. The object is returned as a plain pointer and stays
        // alive until it is deleted through the map.
        return new DeadObjectDouble(map, objectTemplate, id, location, hover, forward, up);
    }
};

TEST_F(BattalionCreation, CorpsesTakeOnlyThePositionOfTheTransformAndNoCreationEvent) {
    const auto unitTemplate = std::make_shared<TestTemplate>("test-unit", GObjectKind::UnitObject);
    EXPECT_EQ(map->NewDeadObject(unitTemplate.get(), 40, {100, 20, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0), nullptr)
        << "no dead-object kind installed";
    CorpseServices corpses;
    test::InstallService(unit_services, &corpses);
    // The same transform as in the member test: (100, 20) becomes x = 600 - 20 = 580 and y = 100 +
    // 50 = 150.
    map->PlacementTransform = {1, 0.0f, -1.0f, 600.0f, 1.0f, 0.0f, 50.0f};
    GMapObjectBase* corpse;
    {
        // With the switch off, an ordinary object would wait for its creation event. A corpse must
        // not be queued even then, which the empty pending list below confirms.
        ScopedCreationSwitch loading(false);
        corpse = map->NewDeadObject(unitTemplate.get(), 40, {100, 20, 0}, 3, {1, 0, 0}, {0, 0, 1}, 0);
    }
    EXPECT_EQ(map->NewDeadObject(nullptr, 41, {100, 20, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0), nullptr);
    // The corpse service is local to this test, so the fixture's own is put back before it goes
    // out of scope.
    test::InstallService(unit_services, &services);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->x, 580.0f);
    EXPECT_EQ(corpse->y, 150.0f);
    EXPECT_EQ(corpse->Forward, (GVector3{1, 0, 0})) << "directions are passed on unchanged";
    EXPECT_EQ(corpse->Hover, 3.0f);
    EXPECT_EQ(corpse->CurrentCell->deadObjects.head, corpse);
    EXPECT_TRUE(TestObject::createdLog().empty());
    EXPECT_TRUE(map->ObjectQueues().PendingCreations().empty());
    EXPECT_EQ(index.Find(40), corpse);
    map->DeleteObject(corpse); // before its template, which the test owns
}

} // namespace
} // namespace objects_test
