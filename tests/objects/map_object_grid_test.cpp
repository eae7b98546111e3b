// Objects on a map: creation with the placement transform, pending creations, deletion, the per-step
// update (hover modifiers, garrisons, bounds), the ID index and the dumps.
#include "objects_test_support.h"
#include "support/cell_list_bounds.h"
#include "unit_services_double.h"

#include "objects/creation_switch.h"

#include <limits>

namespace objects_test {
namespace {

using MapObjects = ObjectsTest;

TEST_F(MapObjects, PlacementTransformMapsPositionsAndDirections) {
    // The numbers after the leading 1 are two rows of a quarter turn, each with its shift: the
    // first row gives the new x, the second the new y.
    map->PlacementTransform = {1, 0.0f, -1.0f, 600.0f, 1.0f, 0.0f, 50.0f};
    TestObject* object = Make(100, 20);
    EXPECT_EQ(object->x, 580.0f); // 0 x 100 - 1 x 20 + 600
    EXPECT_EQ(object->y, 150.0f); // 1 x 100 + 0 x 20 + 50
    // Directions take the turn but not the shift, otherwise 600 and 50 would end up in the vector.
    EXPECT_EQ(object->Forward, (GVector3{0, 1, 0})) << "forward (1, 0, 0) turns to (a, c, 0)";
    EXPECT_EQ(object->Upward, (GVector3{0, 0, 1}));
    // The cell follows from the transformed position: x = 580 lies in the second column, while the
    // original x = 100 would have given cell 0.
    EXPECT_EQ(object->CurrentCell, &map->CellByIndex(1));
}

TEST_F(MapObjects, PendingCreationsCompleteOnceInOrderAndSkipDeletedObjects) {
    UnitServicesDouble services;
    ScopedUnitServices installed(&services);
    std::vector<TestObject*> made;
    {
        // While the switch is off, objects are made but their completion waits on the pending
        // list. The end of the block restores the switch without completing anything; that takes a
        // call to RunPendingCreations.
        ScopedCreationSwitch loading(false);
        for (int k = 0; k < 4; ++k)
            made.push_back(Make(10.0f * k, 10, 0));
        EXPECT_TRUE(TestObject::createdLog().empty());
        EXPECT_EQ(index.Find(made[2]->ID), made[2]) << "pending objects are indexed and linked already";
    }
    EXPECT_TRUE(CreationSwitchTop());
    // The ID is copied before the deletion, since the object cannot be read afterwards.
    const uint32_t deleted = made[1]->ID;
    map->DeleteObject(made[1]);
    EXPECT_EQ(map->ObjectQueues().PendingCreations().size(), 3u) << "deletion takes the object off the pending list";
    // The second argument turns up as the flag in the creation log. The third is true here, and
    // the unit services get a reload call for each completed object.
    map->ObjectQueues().RunPendingCreations(*map, false, true);
    EXPECT_EQ(TestObject::createdLog(),
              (std::vector<std::pair<uint32_t, bool>>{
                  {made[0]->ID, false}, {made[2]->ID, false}, {made[3]->ID, false}}));
    EXPECT_EQ(services.calls, (std::vector<std::string>{"reload " + std::to_string(made[0]->ID),
                                                        "reload " + std::to_string(made[2]->ID),
                                                        "reload " + std::to_string(made[3]->ID)}));
    EXPECT_EQ(index.Find(deleted), nullptr);
    // The list was emptied by the first run, so a second run adds nothing to the log.
    map->ObjectQueues().RunPendingCreations(*map, true, false);
    EXPECT_EQ(TestObject::createdLog().size(), 3u) << "each object is completed once";
    // With the switch back on, Make completes the object itself and the log shows true instead of
    // false.
    TestObject* fresh = Make(5, 5);
    EXPECT_EQ(TestObject::createdLog().back(), (std::pair<uint32_t, bool>{fresh->ID, true}));
}

TEST_F(MapObjects, DuplicateSavedIdGetsAFreshIdAndOrphansNothing) {
    TestObject* first = Make(10, 10, 77);
    // The object that already holds the ID keeps it, the newcomer gets another, and the clash is
    // written to the log.
    TestObject* second = Make(20, 10, 77);
    EXPECT_NE(second->ID, 77u);
    EXPECT_EQ(index.Find(77), first);
    EXPECT_EQ(index.Find(second->ID), second);
    EXPECT_NE(ReadLog().find("Object ID 77 of \"Test-Thing\" is already in use; the object gets ID " +
                             std::to_string(second->ID)),
              std::string::npos);
    // Removing the first object must take only its own index entry away, not that of the object
    // which had asked for the same ID.
    map->DeleteObject(first);
    EXPECT_EQ(index.Find(second->ID), second);
}

TEST_F(MapObjects, RefilingClampsPositionsOutsideTheWorldIntoTheGrid) {
    TestObject* object = Make(100, 100);
    for (float far :
         {1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Writing x and y directly goes around the clamping of SetLocation, so the re-filing has
        // to cope with such values itself.
        object->x = far;
        object->y = far;
        map->ObjectQueues().QueueMovedObject(*object);
        map->Update();
        // The two pointer comparisons check that the object ended in one of the map's four cells.
        // Which one does not matter here.
        EXPECT_GE(object->CurrentCell, &map->CellByIndex(0)) << far;
        EXPECT_LE(object->CurrentCell, &map->CellByIndex(3)) << far;
        EXPECT_EQ(object->CurrentCell->markers.head, object) << far;
    }
    // Each axis is clamped separately: far right and above the top edge gives cell 1, the opposite
    // corner gives cell 2.
    EXPECT_EQ(map->CellIndexOf(1e9f, -5.0f), 1u);
    EXPECT_EQ(map->CellIndexOf(-5.0f, 1e9f), 2u);
}

TEST_F(MapObjects, DeletedObjectsLeaveNoQueuedWorkBehind) {
    UnitServicesDouble services;
    ScopedUnitServices installed(&services);
    TestObject* mover = Make(100, 100);
    mover->x = 700;
    mover->TrackMove(700, 100);
    auto* creature = static_cast<CreatureDouble*>(
        map->NewObject(state, nullptr, 0, {}, 0, {1, 0, 0}, {0, 0, 1}, 0)); // null template: nothing made
    EXPECT_EQ(creature, nullptr);
    // Built with new instead of NewObject, so linking it to its cell is a separate step. The
    // constructor already enters it in the index, and DeleteObject frees it like the others.
    CreatureDouble* leaving = new CreatureDouble(*map, *templ, 50, {300, 300, 0}, 0, {1, 0, 0}, {0, 0, 1});
    leaving->LinkToCell(*leaving->CurrentCell);
    // From here on three kinds of work wait for the two objects: a change of cell, a garrison exit
    // and a hover change. The exit and the hover change are queued by ID, so they could outlast
    // the object if deletion did not clear them.
    map->ObjectQueues().QueueGarrisonExit(leaving->ID);
    map->ObjectQueues().AddHoverModifier(mover->ID, 0, 10, 1);
    map->DeleteObject(mover);
    map->DeleteObject(leaving);
    map->Update();
    EXPECT_TRUE(services.calls.empty()) << "a deleted creature is never released";
    EXPECT_TRUE(map->ObjectQueues().HoverModifiers().empty());
    EXPECT_EQ(map->CellByIndex(1).markers.count, 0u) << "a deleted object is never re-filed";
    EXPECT_EQ(index.Size(), 0u);
}

// A script may make an object under a saved ID that a deleted object held while the deleted one's
// work was still queued: the newcomer gets none of it.
TEST_F(MapObjects, AnIdTakenAgainGetsNoneOfTheDeletedObjectsQueuedWork) {
    UnitServicesDouble services;
    ScopedUnitServices installed(&services);
    TestObject* moving = Make(100, 100, 50);
    moving->x = 700;
    moving->TrackMove(700, 100);
    map->DeleteObject(moving);
    // Takes over ID 50 while the move of its former holder would still be queued.
    TestObject* heir = Make(200, 200, 50);
    // Made after the heir, so it stands in front of it in the list. If the heir were wrongly
    // re-filed it would jump to the head, which the order checked below would reveal.
    TestObject* later = Make(300, 300);
    {
        ScopedCreationSwitch loading(false);
        // This object is deleted before its completion ran, so it must never appear in the
        // creation log.
        map->DeleteObject(Make(10, 10, 60));
    }
    // Made with the switch on again, hence completed at once. An entry left over under ID 60 would
    // complete it a second time in the run below.
    TestObject* created = Make(20, 10, 60);
    auto* leaving = new CreatureDouble(*map, *templ, 70, {300, 300, 0}, 0, {1, 0, 0}, {0, 0, 1});
    leaving->LinkToCell(*leaving->CurrentCell);
    map->ObjectQueues().QueueGarrisonExit(70);
    map->DeleteObject(leaving);
    // The second creature with ID 70 would be released by the update if the exit queued for the
    // first one were still there.
    auto* stranger = new CreatureDouble(*map, *templ, 70, {400, 300, 0}, 0, {1, 0, 0}, {0, 0, 1});
    stranger->LinkToCell(*stranger->CurrentCell);

    map->Update();
    map->ObjectQueues().RunPendingCreations(*map, false, false);
    EXPECT_EQ(ListIds(map->CellByIndex(0).markers), (std::vector<uint32_t>{created->ID, later->ID, heir->ID}))
        << "the heir of a moved object's ID is not re-filed";
    // The first entry for 50 is the deleted mover, the second its heir.
    EXPECT_EQ(TestObject::createdLog(),
              (std::vector<std::pair<uint32_t, bool>>{
                  {50, true}, {heir->ID, true}, {later->ID, true}, {created->ID, true}}))
        << "the heir of a pending object's ID is completed once";
    EXPECT_TRUE(services.calls.empty()) << "the heir of a leaving creature's ID is not released";
}

TEST_F(MapObjects, GarrisonEntriesAndExitsFollowTheirQueues) {
    UnitServicesDouble services;
    ScopedUnitServices installed(&services);
    BIDouble* bi = new BIDouble(*map, *templ, 10, {100, 100, 0}, 0, {1, 0, 0}, {0, 0, 1});
    bi->LinkToCell(*bi->CurrentCell);
    std::vector<CreatureDouble*> creatures;
    // The creatures get fixed IDs so that the expected calls can be written out as text.
    for (uint32_t id : {20u, 21u, 22u, 23u}) {
        creatures.push_back(new CreatureDouble(*map, *templ, id, {200, 100, 0}, 0, {1, 0, 0}, {0, 0, 1}));
        creatures.back()->LinkToCell(*creatures.back()->CurrentCell);
    }
    const uint32_t plain = Make(300, 100)->ID;
    // The first ID is the one to enter, the second the creature. If the creature exists but cannot
    // be taken in, it is sent idle rather than left without an order.
    map->ObjectQueues().QueueGarrisonEntry(10, 20);
    map->ObjectQueues().QueueGarrisonEntry(99, 21);    // no BI: idles
    map->ObjectQueues().QueueGarrisonEntry(10, 98);    // no creature: nothing
    map->ObjectQueues().QueueGarrisonEntry(plain, 22); // an object of no unit kind is no BI: idles
    map->ObjectQueues().QueueGarrisonExit(23);
    map->ObjectQueues().QueueGarrisonExit(10); // not a creature
    map->Update();
    // Entries run before exits within one update, each in the order queued. The missing creature
    // 98 and the exit of ID 10 leave no call at all.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"garrison 20 in 10", "idle 21", "idle 22", "release 23"}));
    services.calls.clear();
    // A refusal is different from a missing target: the attempt is made and logged first, and only
    // then is the creature sent idle.
    services.refuse = true;
    map->ObjectQueues().QueueGarrisonEntry(10, 20);
    map->Update();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"garrison 20 in 10", "idle 20"}));
    services.calls.clear();
    map->Update();
    EXPECT_TRUE(services.calls.empty()) << "the queues are emptied by each update";
}

TEST_F(MapObjects, WorkQueuedWhileAQueueRunsWaitsForTheNextRound) {
    UnitServicesDouble services;
    ScopedUnitServices installed(&services);
    BIDouble* bi = new BIDouble(*map, *templ, 10, {100, 100, 0}, 0, {1, 0, 0}, {0, 0, 1});
    bi->LinkToCell(*bi->CurrentCell);
    for (uint32_t id : {20u, 21u, 22u}) {
        auto* creature = new CreatureDouble(*map, *templ, id, {200, 100, 0}, 0, {1, 0, 0}, {0, 0, 1});
        creature->LinkToCell(*creature->CurrentCell);
    }
    // While creature 20 is being released, its callback adds to the queue that is running and to
    // the one that ran before it. The ID check keeps the other release from queueing more.
    services.onRelease = [this](GMapObjectBase& creature) {
        if (creature.ID == 20) {
            map->ObjectQueues().QueueGarrisonExit(21);
            map->ObjectQueues().QueueGarrisonEntry(10, 22);
        }
    };
    map->ObjectQueues().QueueGarrisonExit(20);
    // The "--" entries mark the end of each round, so the comparison also shows in which update
    // each call was made.
    for (int round = 0; round < 3; ++round) {
        map->Update();
        services.calls.push_back("--");
    }
    // Both late orders wait for the second round, where the entry comes first as always. The third
    // round is empty. Without this delay, a handler that keeps queueing work could hold one update
    // up forever.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"release 20", "--", "garrison 22 in 10", "release 21", "--", "--"}));

    // A creation handler that makes an object while creation waits: completed in the next round.
    ScopedCreationSwitch loading(false);
    TestObject* first = Make(10, 10);
    TestObject* second = nullptr;
    // Only the first object triggers another creation. Without the comparison, each completed
    // object would make a new one in every round.
    TestObject::onCreated() = [&](TestObject& made) {
        if (&made == first) second = Make(20, 10);
    };
    map->ObjectQueues().RunPendingCreations(*map, false, false);
    ASSERT_NE(second, nullptr);
    // The run works on what was pending when it began, so the new object is still waiting after
    // it.
    EXPECT_EQ(map->ObjectQueues().PendingCreations(), std::vector<uint32_t>{second->ID});
    map->ObjectQueues().RunPendingCreations(*map, false, false);
    EXPECT_TRUE(map->ObjectQueues().PendingCreations().empty());
    EXPECT_EQ(TestObject::createdLog(),
              (std::vector<std::pair<uint32_t, bool>>{{first->ID, false}, {second->ID, false}}));
}

TEST_F(MapObjects, HoverModifiersRunTheirStepsThenLeave) {
    TestObject* quick = Make(10, 10);
    TestObject* slow = Make(20, 10);
    // The arguments are the object's ID, the start, the target and the time. The number of steps
    // is time x 4 + 0.5, cut to a whole number: 0.25 x 4 + 0.5 = 1.5, so one step.
    map->ObjectQueues().AddHoverModifier(quick->ID, 2, 5, 0.25f);     // one step
    map->ObjectQueues().AddHoverModifier(slow->ID, 0, 3, 0.6f);       // 0.6 x 4 + 0.5 = 2.9: two steps
    // An object has at most one modifier. This one goes from 1 to 4 in three steps, so the hover
    // reads 2, 3 and 4; the replaced one would have given 1.5 first.
    map->ObjectQueues().AddHoverModifier(slow->ID, 1, 4, 0.75f);      // replaces it: three steps
    map->ObjectQueues().AddHoverModifier(slow->ID + 100, 0, 1, 0.1f); // 0.9: no steps, not added
    map->Update();
    EXPECT_EQ(quick->Hover, 5.0f);
    EXPECT_EQ(slow->Hover, 2.0f);
    // A modifier leaves in the same update that reaches its target, so only the slow object's is
    // left.
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().size(), 1u);
    map->Update();
    EXPECT_EQ(slow->Hover, 3.0f);
    map->Update();
    EXPECT_EQ(slow->Hover, 4.0f);
    EXPECT_TRUE(map->ObjectQueues().HoverModifiers().empty());
}

TEST_F(MapObjects, BoundsCoverTheObjectsOfEachListAndCell) {
    Make(100, 50);
    Make(300, 400);
    TestObject* mover = Make(200, 200);
    map->Update();
    const GMapCell& cell = map->CellByIndex(0);
    // A box is {lowest x, lowest y, highest x, highest y}. The third object at (200, 200) lies
    // inside and does not change it.
    EXPECT_EQ(cell.markers.bounds, (GBounds2{100, 50, 300, 400}));
    EXPECT_EQ(cell.bounds, (GBounds2{100, 50, 300, 400}));
    // A cell without objects must hold the empty box and not one around the origin, which would
    // wrongly count (0, 0) as covered.
    EXPECT_EQ(map->CellByIndex(3).bounds, EmptyBounds2);
    mover->SetLocation(450, 500, 0);
    map->Update();
    EXPECT_EQ(cell.markers.bounds, (GBounds2{100, 50, 450, 500})) << "a move inside the cell marks it";
}

TEST_F(MapObjects, BoundsFollowMovesIntoAndOutOfACellOnceTheMarksAreCleared) {
    TestObject* still = Make(100, 50);
    TestObject* mover = Make(200, 200);
    map->Update();
    GMapCell& first = map->CellByIndex(0);
    GMapCell& second = map->CellByIndex(1);
    // The marks have to be gone before the moves below. If they stayed set, every update would
    // rebuild the boxes and a move that forgot to mark its list would go unnoticed.
    EXPECT_EQ(first.dirty, 0) << "the rebuild clears the marks";
    EXPECT_EQ(first.markers.changed, 0);
    EXPECT_EQ(first.bounds, (GBounds2{100, 50, 200, 200}));

    // Out of the first cell into the second, as kinds that store their own position move.
    mover->x = 700;
    mover->y = 300;
    mover->TrackMove(700, 300);
    map->Update();
    // The box shrinks to the one object left, so it is rebuilt from the list and not only widened.
    EXPECT_EQ(first.bounds, (GBounds2{100, 50, 100, 50}));
    EXPECT_EQ(second.markers.bounds, (GBounds2{700, 300, 700, 300}));
    EXPECT_EQ(second.bounds, (GBounds2{700, 300, 700, 300}));

    // Inside the second cell: the mark alone brings the box along.
    mover->x = 900;
    mover->TrackMove(900, 300);
    map->Update();
    EXPECT_EQ(second.bounds, (GBounds2{900, 300, 900, 300}));

    // Back into the first cell; the second is left empty.
    mover->SetLocation(300, 400, 0);
    map->Update();
    EXPECT_EQ(first.bounds, (GBounds2{100, 50, 300, 400}));
    EXPECT_EQ(second.bounds, EmptyBounds2);
    EXPECT_EQ(second.markers.bounds, EmptyBounds2);

    map->DeleteObject(still);
    map->Update();
    EXPECT_EQ(first.bounds, (GBounds2{300, 400, 300, 400})) << "a deletion marks the list";
}

// Oracle: after every update, each list's and cell's box equals a rebuild from scratch, while objects
// are made, moved inside and across cells by either kind of move, and deleted.
TEST_F(MapObjects, BoundsOfMarkedListsMatchARebuildOfEveryList) {
    auto wide = NewMap(48); // 3 x 3 cells
    std::vector<TestObject*> objects;
    // A fixed seed keeps the sequence repeatable, so a failing step can be run again.
    uint32_t random = 7;
    auto next = [&random](uint32_t range) {
        random = random * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return (random >> 8) % range;
    };
    for (int k = 0; k < 60; ++k)
        objects.push_back(Make(float(next(1536)), float(next(1536)), 0, 0, wide.get()));
    for (int step = 0; step < 200; ++step) {
        for (int k = 0; k < 6; ++k) {
            TestObject* object = objects[next(uint32_t(objects.size()))];
            const float x = float(next(1536)), y = float(next(1536));
            // Chooses between the two kinds of move. Positions stay below 1536, the side of this
            // larger map, so TrackMove never sees one outside the world.
            if (next(2)) {
                object->SetLocation(x, y, 0);
            } else {
                object->x = x;
                object->y = y;
                object->TrackMove(x, y);
            }
        }
        if (next(4) == 0) {
            const size_t gone = next(uint32_t(objects.size()));
            wide->DeleteObject(objects[gone]);
            // The slot is filled at once, so the vector never keeps a pointer to a deleted object
            // and the count stays at 60.
            objects[gone] = Make(float(next(1536)), float(next(1536)), 0, 0, wide.get());
        }
        wide->Update();
        for (uint32_t c = 0; c < 9; ++c) {
            GMapCell& cell = wide->CellByIndex(c);
            // The cell's box must equal the union of its lists' boxes. It starts empty, so a cell
            // without objects compares equal to the empty box.
            GBounds2 whole = EmptyBounds2;
            cell.ForEachList([&](GMapCellList& list) {
                EXPECT_EQ(list.bounds, FreshBounds(list)) << "step " << step << " cell " << c;
                GrowBounds(whole, list.bounds);
            });
            ASSERT_EQ(cell.bounds, whole) << "step " << step << " cell " << c;
        }
    }
}

TEST_F(MapObjects, IndexWalkIsDeterministicAndVisitsObjectsInsertedDuringIt) {
    // Plays the same scenario against whichever index it is given, with a map of its own that is
    // taken down when the lambda returns. The index is declared outside because it must outlive
    // that map.
    auto walk = [this](GObjectIDIndex& target) {
        GMapContext context;
        context.objectIndex = &target;
        context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
        auto other = std::make_unique<GAIMap>(context, 1, "Other", 32, 32);
        for (uint32_t id : {500u, 3u, 90u, 7u, 1u})
            Make(10, 10, id, 0, other.get());
        // Leaves a gap in the middle before the walk starts; 90 must be skipped.
        other->DeleteObject(target.Find(90));
        std::vector<uint32_t> visited;
        target.ForEach([&](GMapObjectBase* object) {
            visited.push_back(object->ID);
            // The walk has to survive changes made by its own callback: an insertion, which is
            // still visited at the end, and the deletion of an object it has not reached yet.
            if (object->ID == 3) Make(20, 20, 44, 0, other.get());
            if (object->ID == 7) other->DeleteObject(target.Find(1));
        });
        return visited;
    };
    GObjectIDIndex firstIndex, secondIndex;
    const std::vector<uint32_t> first = walk(firstIndex);
    EXPECT_EQ(first, (std::vector<uint32_t>{500, 3, 7, 44})) << "1 was deleted before the walk reached it";
    // Repeating the scenario on a second index must give the same order, so the order cannot
    // depend on where the objects lie in memory.
    EXPECT_EQ(walk(secondIndex), first);
}

TEST_F(MapObjects, DumpsListObjectsByIdAndCellsRowByRow) {
    auto wide = NewMap(48); // 3 x 3 cells
    // With cells of 512, (1200, 100) is column 2 of row 0, cell 2, and (100, 1200) is column 0 of
    // row 2, cell 6.
    TestObject* a = Make(1200, 100, 30, 0, wide.get());
    Make(100, 1200, 10, 0, wide.get());
    Make(110, 1200, 20, 0, wide.get());
    std::ostringstream cells;
    wide->DumpCells(cells);
    EXPECT_EQ(cells.str(), "30\n20\n10\n") << "cell 2, then cell 6 newest first";
    std::ostringstream objects;
    wide->DumpObjects(objects);
    const std::string text = objects.str();
    // The objects were made in the order 30, 10, 20, so ascending IDs in the text show that the
    // dump sorts them.
    EXPECT_LT(text.find("ID=10\r\n"), text.find("ID=20\r\n"));
    EXPECT_LT(text.find("ID=20\r\n"), text.find("ID=30\r\n"));
    EXPECT_EQ(text.find("ID=" + std::to_string(Make(5, 5)->ID)), std::string::npos)
        << "only this map's objects";
    EXPECT_EQ(a->CurrentCell, &wide->CellByIndex(2));
}

TEST_F(MapObjects, MapTakeDownDeletesLinkedObjectsAndWaitingCreatures) {
    CreatureDouble* waiting = new CreatureDouble(*map, *templ, 60, {300, 300, 0}, 0, {1, 0, 0}, {0, 0, 1});
    // An object in no cell list cannot be found by walking the cells. The queued exit, which holds
    // its ID, is what still leads the map to it when it is taken down.
    waiting->NextInCell = waiting->PrevInCell = UnlinkedMarker(); // garrisoned: linked in no cell
    map->ObjectQueues().QueueGarrisonExit(60);
    Make(10, 10);
    Make(900, 900);
    EXPECT_EQ(templ->InstanceCount, 0);
    EXPECT_EQ(index.Size(), 3u);
    // Takes the map down early, while the index still exists and can be checked for leftovers.
    map.reset();
    EXPECT_EQ(index.Size(), 0u) << "every object was deleted (the leak checker sees the rest)";
}

} // namespace
} // namespace objects_test
