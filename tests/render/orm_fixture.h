// A device with the render modules up, one scene, and helpers that make modeled twins with the
// resources the test owns and read the registers of recorded draws.
#pragma once

#include "modeled_resources.h"
#include "raster/g_animation.h"
#include "raster/raster_built_ins.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm.h"
#include "render/gfx_orm_frame.h"
#include "render_frame_fixture.h"
#include "units/g_unit_object_template.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

// An animation of one frame whose every bone stands still at the origin.
inline std::unique_ptr<GAnimation> StillAnimation(uint32_t id, uint32_t bones) {
    auto animation = std::make_unique<GAnimation>(id, "bones" + std::to_string(bones));
    animation->frameCount = 1;
    animation->boneCount = bones;
    animation->boneKeys.assign(bones, AnimationKey{0, 0, 0, 1, 0, 0, 0});
    return animation;
}

class ORMFixture : public RenderFrameFixture {
protected:
    void SetUp() override {
        RenderFrameFixture::SetUp();
        GFXORMForgetWarnings();
        Set("ToneMaping", false);
        Set("Bloom", false);
        StartDevice();
        // The test's resources are not files: nothing is loaded for them.
        for (CResourceManager* manager : {static_cast<CResourceManager*>(&Raster().meshManager),
                                          static_cast<CResourceManager*>(&Raster().textureManager),
                                          static_cast<CResourceManager*>(&Raster().animationManager)})
            manager->SetDeferred(true);
        fern->RenderProfile = 1;
    }

    // Projection rows that mix every axis, so a transposed product shows in a register dump.
    void MixedProjection() {
        scene->camera.xRow = {2, 0, 0, 1};
        scene->camera.yRow = {0, 3, 0, 2};
        scene->camera.zRow = {0, 0, 4, 3};
        scene->camera.wRow = {1, 1, 1, 5};
    }

    template <class Twin> Twin& MakeTwin(uint32_t id, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
        Twin* twin = scene->NewTwin<Twin>(id, nullptr, 100000.0f);
        twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
        twin->LinkToSection(scene->SectionAtClamped(x, y));
        return *twin;
    }
    // Animations are owned by the fixture, so they outlive the scene's twins.
    GAnimation& Keep(std::unique_ptr<GAnimation> animation) {
        animations_.push_back(std::move(animation));
        return *animations_.back();
    }
    GAnimation& Bones(uint32_t count) {
        return Keep(StillAnimation(200 + static_cast<uint32_t>(animations_.size()), count));
    }
    GFXModeledObject_Ani& MakeAnimated(uint32_t id, GAnimation& animation) {
        auto& twin = MakeTwin<GFXModeledObject_Ani>(id);
        twin.SetAnimation(&animation, 0.0f);
        return twin;
    }

    const std::vector<D3D9DrawCall>& Draws() { return Device().CurrentFrame().Draws(); }
    // The instance counts of the recorded draws (frequency of stream 0 without its flag).
    std::vector<uint32_t> InstanceCounts() {
        std::vector<uint32_t> counts;
        for (const D3D9DrawCall& draw : Draws())
            counts.push_back(draw.frequencies[0] & 0xFFFFu);
        return counts;
    }
    std::vector<D3D9Register> VertexRegisters(size_t draw) {
        return Device().CurrentFrame().RegistersAt(Draws().at(draw), false);
    }
    std::vector<D3D9Register> PixelRegisters(size_t draw) {
        return Device().CurrentFrame().RegistersAt(Draws().at(draw), true);
    }
    // The largest register any upload of the frame reached, plus one.
    uint32_t HighestRegisterReached() {
        uint32_t highest = 0;
        for (const D3D9ConstantUpload& upload : Device().CurrentFrame().ConstantUploads())
            if (!upload.pixel) highest = std::max(highest, upload.start + upload.count);
        return highest;
    }

    GFXORM& orm() { return modules.orm; }
    std::unique_ptr<GMesh> secondMesh =
        TriangleMesh(90, false, BoundsOf({-1, -1, 0}, {1, 1, 2}, 2.0f, 1.0f, MeshShapeBox));
    // A vegetation template.
    std::shared_ptr<GUnitObjectTemplate> fern = std::make_shared<GUnitObjectTemplate>("Fern");
    // A mesh without buffers.
    std::unique_ptr<GMesh> emptyMesh = std::make_unique<GMesh>(95, "empty");
    GTexture paint{91, "paint"}, bumps{92, "bumps"}, stripes{93, "stripes"}, mask{94, "mask"};

private:
    std::vector<std::unique_ptr<GAnimation>> animations_;
};

} // namespace test
