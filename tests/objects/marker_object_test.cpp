// Markers: template defaults, construction, the per-step twin or marker entry, collision squares in
// the path map, the dump and the save lines.
#include "objects_test_support.h"

#include "base/engine_settings.h"
#include "map/map_object_save.h"
#include "objects/g_marker_object.h"
#include "path/gpathmap.h"
#include "raster/g_mesh.h"

namespace objects_test {
namespace {

// Creates markers through the map and checks what they leave behind in it: a twin or a marker
// entry for the stepped scene, squares queued for the path map, uses of a mesh, and dump and save
// text. Template fields are set before MakeMarker, since a new marker copies or acts on them;
// fields of the marker itself are changed afterwards and show at the next Step. The path queue
// keeps its content until a test applies it, so tests that look at removal empty it first.
class MarkerObjectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // Two tests switch the setting on directly, so each test has to start from off.
        DrawHiddenUnits(false);
    }
    void TearDown() override {
        // The order matters: the cursor may still point to a marker that goes away with the map,
        // and markers give their mesh uses back when deleted, so the map has to go before the
        // meshes do.
        scenario.cursor = nullptr;
        map.reset();
        // DeferredMesh leaves deferred loading on for the rest of its test; it is switched back
        // here.
        Raster().meshManager.SetDeferred(false);
        Raster().meshManager.DeleteAll();
        ObjectsTest::TearDown();
    }
    GMarkerObject* MakeMarker(float x, float y, int32_t player = 0) {
        GMapObjectBase* object = map->NewObject(state, markers.get(), index.NextObjectID("Marker"), {x, y, 0},
                                                0.0f, {1, 0, 0}, {0, 0, 1}, player);
        return object ? object->As<GMarkerObject>() : nullptr;
    }
    // Runs one update for the given scene, 0 or 1 in these tests, which selects the twin slot and
    // the entry list that can change. The hash is not checked.
    void Step(GMarkerObject& marker, uint32_t scene) {
        uint32_t hash = 0;
        EXPECT_FALSE(marker.Update(scene, {}, hash));
    }
    // A mesh that needs no file: loading is deferred, so taking a use succeeds without loading.
    GMesh* DeferredMesh(const char* name) {
        Raster().meshManager.SetDeferred(true);
        return Raster().meshManager.FindOrAdd(name);
    }
    using Area = std::array<float, 4>;
    // Only reads the queue: the areas stay in it until apply_queued_changes takes them out.
    std::vector<Area> QueuedAreas() const {
        std::vector<Area> areas;
        for (const GPathMapChange& change : map->PathMap()->queued_changes())
            areas.push_back({change.area.min_x, change.area.min_y, change.area.max_x, change.area.max_y});
        return areas;
    }

    std::shared_ptr<GMarkerObjectTemplate> markers = std::make_shared<GMarkerObjectTemplate>("Marker-Post");
};

TEST_F(MarkerObjectTest, NewMarkerTakesScaleViewAndTheGivenPlayer) {
    EXPECT_EQ(markers->View, 0.0f);
    EXPECT_EQ(markers->Player, -1);
    EXPECT_FALSE(markers->HasCollision);
    EXPECT_EQ(markers->CollisionRadius, 1.0f);
    EXPECT_EQ(markers->CollisionHeight, -1.0f);
    EXPECT_EQ(markers->DefaultScale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(markers->GetTypeBits(), 0x10u);
    markers->View = 250.0f;
    markers->DefaultScale = {2, 3, 4};
    GMarkerObject* marker = MakeMarker(100, 100, 3);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Player, 3) << "the creator's player, not the template's";
    // GetPlayer does not report the Player field: this marker was made for player 3 and still
    // answers 0.
    EXPECT_EQ(marker->GetPlayer(), 0);
    EXPECT_EQ(marker->View, 250.0f);
    EXPECT_EQ(marker->Scale, (std::array<float, 3>{2, 3, 4}));
    // Masking both flags checks two things at once: PathLock is set, and HasCollision is not,
    // because the template has it off.
    EXPECT_EQ(marker->Flags & (GMapObjectFlags::PathLock | GMapObjectFlags::HasCollision),
              GMapObjectFlags::PathLock);
    EXPECT_EQ(markers->InstanceCount, 1);
    EXPECT_EQ(ListIds(marker->CurrentCell->markers), std::vector<uint32_t>{marker->ID});
    map->DeleteObject(marker);
    EXPECT_EQ(markers->InstanceCount, 0);
}

TEST_F(MarkerObjectTest, MeshUseIsTakenPerMarkerAndGivenBack) {
    GMesh* mesh = DeferredMesh("post");
    markers->Mesh = mesh;
    EXPECT_EQ(mesh->useCount, 0u) << "the template holds no use";
    GMarkerObject* a = MakeMarker(100, 100);
    GMarkerObject* b = MakeMarker(200, 100);
    EXPECT_EQ(mesh->useCount, 2u);
    EXPECT_EQ(a->CurMesh, mesh);
    // The uses go from 0 to 2 and back to 0, one for each marker. A use that was not given back
    // would keep the count above zero after the last marker is gone.
    map->DeleteObject(a);
    map->DeleteObject(b);
    EXPECT_EQ(mesh->useCount, 0u);
}

TEST_F(MarkerObjectTest, WithoutViewAMarkerLeavesAnEntryInsteadOfATwin) {
    markers->Mesh = DeferredMesh("post");
    GMarkerObject* marker = MakeMarker(100, 150);
    // The template's View of 0 was copied at creation, so this step files an entry with ID,
    // template and position. It goes to the list of scene 1 only; that of scene 0 stays empty.
    Step(*marker, 1);
    EXPECT_EQ(marker->Twin(1), nullptr);
    ASSERT_EQ(map->MarkerEntries[1].size(), 1u);
    EXPECT_EQ(map->MarkerEntries[1][0].id, marker->ID);
    EXPECT_EQ(map->MarkerEntries[1][0].objectTemplate, markers.get());
    EXPECT_EQ(map->MarkerEntries[1][0].x, 100.0f);
    EXPECT_EQ(map->MarkerEntries[1][0].y, 150.0f);
    EXPECT_TRUE(map->MarkerEntries[0].empty());
}

TEST_F(MarkerObjectTest, ViewGivesAnUndrawnTwinAndDrawHiddenUnitsDrawsIt) {
    GMesh* mesh = DeferredMesh("post");
    markers->Mesh = mesh;
    GMarkerObject* marker = MakeMarker(100, 150, 4);
    // Set on the marker after creation, this replaces the 0 copied from the template and takes
    // effect at the next step.
    marker->View = 100.0f;
    Step(*marker, 0);
    const GModeledTwinRecord* twin = marker->Twin(0);
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(map->MarkerEntries[0].empty());
    EXPECT_TRUE(twin->detached) << "seen by the fog, not drawn";
    EXPECT_EQ(twin->view, 100.0f);
    EXPECT_EQ(twin->player, 4);
    EXPECT_EQ(twin->mesh, nullptr);
    // The last matrix column holds the position: x in row 0, y in row 1 and z in row 2.
    EXPECT_EQ(twin->matrix[0][3], 100.0f);
    EXPECT_EQ(twin->matrix[1][3], 150.0f);
    engine_settings->drawHiddenUnits = true;
    // The second step updates the existing twin in place, which is why the pointer taken before it
    // can still be read below.
    Step(*marker, 0);
    EXPECT_EQ(marker->Twin(0), twin) << "the same kind of mesh keeps the twin";
    EXPECT_FALSE(twin->detached);
    EXPECT_EQ(twin->mesh, mesh);
    EXPECT_EQ(twin->texture, nullptr) << "null stands for the engine's default texture";
    // Moves the twin at once, without another step.
    marker->SetRenderPosition(1, 2, 3);
    EXPECT_EQ(twin->matrix[2][3], 3.0f);
}

TEST_F(MarkerObjectTest, AMarkerWithoutMeshGetsNoTwinEvenWhenDrawn) {
    engine_settings->drawHiddenUnits = true;
    GMarkerObject* marker = MakeMarker(100, 150);
    // With a view of 50 and the setting on, the missing mesh is the only thing left that can
    // prevent a twin.
    marker->View = 50.0f;
    Step(*marker, 0);
    EXPECT_EQ(marker->Twin(0), nullptr);
    EXPECT_EQ(map->MarkerEntries[0].size(), 1u) << "it stays findable through its entry";
}

TEST_F(MarkerObjectTest, CollisionSquareIsQueuedOnCreationAndRemoval) {
    markers->HasCollision = true;
    markers->CollisionRadius = 10.0f;
    markers->DefaultScale = {2, 3, 1};
    GMarkerObject* marker = MakeMarker(100, 100);
    EXPECT_TRUE(marker->Flags & GMapObjectFlags::HasCollision);
    // The radius of 10 grows with the larger of the x and y scales, 3, to 30, so the square around
    // (100, 100) runs from 70 to 130.
    const Area square{70, 70, 130, 130};
    EXPECT_EQ(QueuedAreas(), std::vector<Area>{square});
    // Empties the queue without rebuilding anything. Otherwise the square from creation would
    // still be there and the last check would find two.
    map->PathMap()->apply_queued_changes(10, [](gpathmap&, const path_world_rect&) {});
    marker->OnRemoved();
    EXPECT_FALSE(marker->Flags & GMapObjectFlags::HasCollision) << "cleared before the rebuild";
    EXPECT_EQ(QueuedAreas(), std::vector<Area>{square});
}

TEST_F(MarkerObjectTest, TheCursorObjectKeepsItsFlagAndQueuesNothingOnRemoval) {
    markers->HasCollision = true;
    GMarkerObject* marker = MakeMarker(100, 100);
    map->PathMap()->apply_queued_changes(10, [](gpathmap&, const path_world_rect&) {});
    // This is the only difference from an ordinary removal, which clears the flag and queues the
    // square again.
    scenario.cursor = marker;
    marker->OnRemoved();
    EXPECT_TRUE(marker->Flags & GMapObjectFlags::HasCollision);
    EXPECT_TRUE(QueuedAreas().empty());
}

TEST_F(MarkerObjectTest, DumpEndsWithViewAndPlayerAndSaveWritesPlayerAndChangedView) {
    markers->View = 250.0f;
    GMarkerObject* marker = MakeMarker(100, 200, 5);
    std::ostringstream dump;
    marker->DebugDump(dump);
    EXPECT_TRUE(dump.str().ends_with("\tView=250\r\n\tPlayer=5\r\n")) << dump.str();
    struct Case {
        float view;
        std::string tail;
    };
    // A view equal to the template's 250 is left out, so the text ends with the creation call and
    // its player 5. With 300 a line setting O.View follows.
    for (const Case& c :
         {Case{250.0f, "\"Marker-Post\",5)\r\n"}, Case{300.0f, "\"Marker-Post\",5)\r\nO.View=300\r\n"}}) {
        marker->View = c.view;
        std::ostringstream out;
        WriteObjectCreationScript(out, *marker, false);
        EXPECT_TRUE(out.str().ends_with(c.tail)) << out.str();
    }
}

} // namespace
} // namespace objects_test
