// A map's two scenes used as the step uses them: a worker thread writes one scene (placing, relinking,
// detaching, replacing and retiring twins, also the other scene's twin of an object that goes) while
// the main thread draws the other (interpolating and testing its twins, making and retiring its flag
// twins); retired twins are deleted only after the join and before the next start. Run under the
// thread sanitizer for races, under the address sanitizer for twins deleted while still in use.
#include "modeled_resources.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_twin_records.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_twin_feed.h"
#include "render_test_support.h"
#include "stx/camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr uint32_t ObjectCount = 240;
constexpr uint32_t StepCount = 24;

class SceneThreads : public test::ModeledResources {
protected:
    void SetUp() override {
        ModeledResources::SetUp();
        look.flagTemplate = &flagTemplate;
        look.mesh = animatedMesh.get();
        look.texture = &paint;
        for (auto& scene : scenes) {
            scene = grids.MakeScene();
            scene->camera.position = {2048, -500, 800};
            scene->camera.forward = {0, 0.8f, -0.6f};
            scene->camera.nearDistance = 1;
            scene->camera.farDistance = 10000;
            scene->camera.fieldOfView = 60;
            scene->camera.Update(800, 600);
        }
        for (uint32_t id = 1; id <= ObjectCount; ++id)
            objects[id];
    }
    void TearDown() override {
        for (auto& scene : scenes)
            scene.reset();
        ModeledResources::TearDown();
    }

    // Where object id stands at the start of step s: every object walks its own line across the
    // map, so many cross into another section every step.
    static std::array<float, 3> Position(uint32_t id, uint32_t s) {
        const float x = std::fmod(37.0f * static_cast<float>(id) + 190.0f * static_cast<float>(s), 4096.0f);
        const float y = std::fmod(53.0f * static_cast<float>(id) + 70.0f * static_cast<float>(s), 4096.0f);
        return {x, y, 10.0f};
    }

    // One object's records for step s: the kind of its modeled twin changes now and then (which
    // replaces the twin), some objects are hidden for a step, some turn while they walk.
    GModeledTwinRecord ModeledRecord(uint32_t id, uint32_t s) {
        GModeledTwinRecord record;
        record.objectId = id;
        record.objectTemplate = &unitTemplate;
        record.maxDrawDistance = 5000.0f;
        record.animated = (id + s / 4) % 3 == 0;
        record.masked = (id + s / 5) % 2 == 0;
        record.mesh = record.animated ? animatedMesh.get() : staticMesh.get();
        record.animation = record.animated ? &walk : nullptr;
        record.maskTexture = record.masked ? &paint : nullptr;
        record.detached = (id + s) % 7 == 0;
        record.creature = id % 11 == 0;
        const std::array<float, 3> from = Position(id, s), to = Position(id, s + 1);
        record.matrix[0][0] = record.matrix[1][1] = record.matrix[2][2] = 1.0f;
        record.matrix[0][3] = to[0];
        record.matrix[1][3] = to[1];
        record.matrix[2][3] = to[2];
        record.motion = id % 2 ? GModeledTwinRecord::Motion::Straight : GModeledTwinRecord::Motion::Turning;
        record.moveFrom = from;
        record.moveTo = to;
        record.turnFrom = {1, 0, 0};
        record.turnTo = {0, 1, 0};
        return record;
    }

    GLightTwinRecord LightRecord(uint32_t id, uint32_t s) const {
        GLightTwinRecord record;
        record.objectId = id;
        record.position = Position(id, s + 1);
        record.colour = {1, 0.5f, 0.25f};
        record.detached = (id + s) % 5 == 0;
        return record;
    }

    // The step worker's part on scene w: every living object writes its twins (some twice, as an
    // object updated twice in a step would); every ninth object of the step goes, retiring both of
    // its twins (some twice) and a new one takes its place.
    void StepWorker(uint32_t w, uint32_t s) {
        GFXScene& scene = *scenes[w];
        scene.ResetSectionBounds();
        std::vector<uint32_t> gone;
        for (auto& [id, twins] : objects) {
            const GModeledTwinRecord modeled = ModeledRecord(id, s);
            FeedModeledTwin(twins.modeled, w, scene, modeled);
            if (id % 4 == 0) FeedModeledTwin(twins.modeled, w, scene, modeled);
            if (id % 3 == 0) FeedLightTwin(twins.light, w, scene, LightRecord(id, s));
            if ((id + s) % 9 == 0) gone.push_back(id);
        }
        for (uint32_t id : gone) {
            ObjectTwins& twins = objects.at(id);
            if (id % 2 && twins.modeled[w]) twins.modeled[w]->Retire();
            RetireTwins(twins.modeled);
            RetireTwins(twins.light);
            objects.erase(id);
            objects[nextId++].firstStep = s + 1;
        }
        scene.FinishSectionBounds();
    }

    // One frame on the drawn scene d, as the culling pass and the flags do it.
    void Frame(uint32_t d, float t, uint32_t frame) {
        GFXScene& scene = *scenes[d];
        for (const GFXSceneSection& section : scene.Sections())
            for (uint32_t kind = 0; kind <= static_cast<uint32_t>(GFXTwinKind::AnimatedMaskedModeled); ++kind)
                for (GFXMapObjectBase* twin = section.twinLists[kind].head; twin; twin = twin->Next()) {
                    if (twin->flags & GFXTwinFlags::Detached) continue;
                    auto& modeled = static_cast<GFXModeledObject&>(*twin);
                    if (modeled.movement)
                        modeled.movement->Interpolate(t, modeled.scale, modeled.matrix, modeled.opacity);
                    bool above = false, below = false;
                    if (const MeshBounds* bounds = modeled.Bounds())
                        drawnTwins += modeled.IsVisible(*bounds, scene.camera, false, scene, above, below);
                }
        // Flags come and go frame by frame: their twins are made and retired on this thread.
        scene.rallyFlags.entries.clear();
        for (uint32_t i = 0; i < frame % 5; ++i)
            scene.rallyFlags.entries[i] = {100.0f + 600.0f * static_cast<float>(i), 300.0f, 0.0f, 0};
        scene.DrawRallyFlags(look, frame % 7 == 6, frame);
    }

    // No twin is in a scene's deletion set twice.
    static bool RetiredOnce(const GFXScene& scene) {
        const auto& retired = scene.RetiredTwins();
        return std::set<const GFXMapObjectBase*>(retired.begin(), retired.end()).size() == retired.size();
    }

    struct ObjectTwins {
        GFXTwinPair modeled{}, light{};
        // The step that first writes the object's twins.
        uint32_t firstStep = 0;
    };

    TestSceneGrids grids{8, 8};
    std::array<std::unique_ptr<GFXScene>, 2> scenes;
    // The living objects by id; only the step worker touches it while it runs.
    std::map<uint32_t, ObjectTwins> objects;
    uint32_t nextId = ObjectCount + 1;
    GTextObjectTemplate unitTemplate{"Unit"};
    GTextObjectTemplate flagTemplate{"RallyFlag"};
    GFXFlagLook look;
    uint64_t drawnTwins = 0;
};

TEST_F(SceneThreads, TheWorkerWritesOneSceneWhileTheFrameDrawsTheOther) {
    uint32_t writeIndex = 0;
    uint32_t frames = 0;
    for (uint32_t s = 0; s < StepCount; ++s) {
        // The safe point before the start: the scene about to be written.
        ASSERT_TRUE(RetiredOnce(*scenes[writeIndex]));
        scenes[writeIndex]->DeleteRetiredTwins();
        std::atomic<bool> done{false};
        std::thread worker([&, w = writeIndex, s] {
            StepWorker(w, s);
            done = true;
        });
        // At least a few frames overlap every step, however quickly the worker runs.
        for (uint32_t f = 0; f < 3 || !done; ++f, ++frames)
            Frame(1 - writeIndex, static_cast<float>(f % 8) / 8.0f, frames);
        worker.join();
        // The safe point after the join: the scene just written, which the frame draws next.
        ASSERT_TRUE(RetiredOnce(*scenes[writeIndex]));
        ASSERT_TRUE(RetiredOnce(*scenes[1 - writeIndex]));
        scenes[writeIndex]->DeleteRetiredTwins();
        writeIndex = 1 - writeIndex;
    }
    for (auto& scene : scenes)
        scene->DeleteRetiredTwins();
    EXPECT_GT(drawnTwins, 0u);

    // Every living object's twins stand in the section under the object's last position; nothing
    // of the objects that went is left in either scene.
    const uint32_t lastWritten = 1 - writeIndex;
    for (auto& [id, twins] : objects) {
        // A twin hidden in the last step keeps the section it had; an object made in the last step
        // has none yet.
        if ((id + StepCount - 1) % 7 == 0 || twins.firstStep == StepCount) continue;
        GFXMapObjectBase* twin = twins.modeled[lastWritten];
        ASSERT_NE(twin, nullptr) << id;
        const std::array<float, 3> to = Position(id, StepCount);
        EXPECT_EQ(twin->Section(), &scenes[lastWritten]->SectionAtClamped(to[0], to[1])) << id;
        EXPECT_EQ(twin->objectId, id);
    }
    for (const auto& scene : scenes)
        for (const GFXSceneSection& section : scene->Sections())
            for (const GFXTwinList& list : section.twinLists)
                for (const GFXMapObjectBase* twin = list.head; twin; twin = twin->Next())
                    EXPECT_TRUE(twin->objectId == UINT32_MAX || objects.count(twin->objectId))
                        << twin->objectId;
}

// Without a raster state the use counts are the resources' own: the twins of both scenes count uses
// of one mesh and one texture from both threads at once.
TEST(SceneThreadsHeadless, BothThreadsCountUsesOfOneResource) {
    const auto mesh =
        test::TriangleMesh(7, false, test::BoundsOf({-1, -1, 0}, {1, 1, 2}, 2, 1, MeshShapeBox));
    GTexture texture{9, "shared"};
    TestSceneGrids grids(2, 2);
    std::array<std::unique_ptr<GFXScene>, 2> scenes{grids.MakeScene(), grids.MakeScene()};
    constexpr uint32_t Count = 400;
    const auto churn = [&](GFXScene& scene) {
        for (uint32_t i = 0; i < Count; ++i) {
            auto* twin = scene.NewTwin<GFXModeledObject>(i, nullptr, 1.0f);
            twin->SetMesh(mesh.get());
            twin->texture.Set(&texture);
            twin->PlaceInSection(scene, 10.0f, 10.0f);
            if (i % 2) twin->Retire();
        }
    };
    std::thread worker([&] { churn(*scenes[0]); });
    churn(*scenes[1]);
    worker.join();
    EXPECT_EQ(mesh->useCount, 2 * Count);
    EXPECT_EQ(texture.useCount, 2 * Count);
    for (auto& scene : scenes)
        scene->DeleteRetiredTwins();
    EXPECT_EQ(mesh->useCount, Count);
    for (auto& scene : scenes)
        scene.reset();
    EXPECT_EQ(mesh->useCount, 0u);
    EXPECT_EQ(texture.useCount, 0u);
}

} // namespace
