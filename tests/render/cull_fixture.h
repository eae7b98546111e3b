// The object fixture with a camera over an 8 x 8-section scene and the frame's culling run on it.
#pragma once

#include "orm_fixture.h"
#include "render/gfx_cull.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_terrain_frame.h"

#include <memory>

namespace test {

// A straight movement that counts its interpolations.
class CountedMovement : public GFXMapObjectMovement_Strait {
public:
    void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const override {
        ++calls;
        GFXMapObjectMovement_Strait::Interpolate(t, scale, matrix, opacity);
    }
    mutable int calls = 0;
};

class CullFixture : public ORMFixture {
protected:
    void SetUp() override {
        grids = TestSceneGrids{8, 8};
        scene = grids.MakeScene();
        ORMFixture::SetUp();
        // Looking down on the middle of the map from 600 units up.
        scene->flyMode = 1;
        scene->cameraState.farPlane = 5000.0f;
        LookFrom({2048, 1500, 600}, {0, 0.6f, -0.8f});
    }

    void LookFrom(GCamera::vec3 eye, GCamera::vec3 forward, uint32_t width = 640, uint32_t height = 480) {
        scene->camera.position = eye;
        scene->camera.forward = forward;
        scene->camera.nearDistance = 1;
        scene->camera.farDistance = 5000;
        scene->camera.fieldOfView = 60;
        scene->UpdateFlyCamera(width, height);
    }

    // The frame's culling into frames of the test's own, with the bounds of every linked twin finished.
    void Cull(GFXORMFrame& objects, float t = 0.5f) {
        scene->FinishSectionBounds();
        GFXTerrainFrame terrainFrame(*scene, modules.terrain, nullptr);
        GFXCullAndGather(*scene, terrainFrame, objects, t, settings);
    }

    // A straight movement from `from` to `to` that counts its calls.
    static std::shared_ptr<CountedMovement> Moving(GFXVec3 from, GFXVec3 to) {
        auto movement = std::make_shared<CountedMovement>();
        movement->from = from;
        movement->to = to;
        return movement;
    }

    GFXCullSettings settings;
};

} // namespace test
