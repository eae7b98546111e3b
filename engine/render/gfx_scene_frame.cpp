// The drawn scene's per-frame preparation.
#include "render/gfx_scene_frame.h"

#include "render/gfx_scene.h"

namespace {

GFXFlagLook rallyFlagResources;

} // namespace

void GFXSetRallyFlagResources(const GFXFlagLook& look) {
    rallyFlagResources = look;
    // The stored copy never holds a template pointer; a look used for drawing needs its own, since
    // the flag draws show nothing without one.
    rallyFlagResources.flagTemplate = nullptr;
}

const GFXFlagLook& GFXRallyFlagResources() {
    return rallyFlagResources;
}

void PrepareSceneFrame(GFXScene& scene, const GFXFrameInputs& inputs) {
    if (scene.flyMode)
        scene.UpdateFlyCamera(inputs.screenWidth, inputs.screenHeight);
    else if (scene.cinematic)
        scene.InterpolateCamera(inputs.stepFraction, inputs.screenWidth, inputs.screenHeight);
    else
        scene.UpdateCamera(inputs.screenWidth, inputs.screenHeight);
    // The flags come after the camera because their facing is read from it. They are hidden
    // whenever cinematic is set, even if fly mode chose the camera.
    scene.DrawRallyFlags(inputs.flagLook, scene.cinematic, scene.stepCount);
    scene.DrawOrderFlags(inputs.flagLook, scene.cinematic, scene.stepCount);
    scene.UpdateHighlights(inputs.frameSeconds);
    scene.cursorObject.Update(scene, scene.stepCount);
    scene.sinkOffsets.scale = inputs.stepFraction;
}
