// The screen size and the ground under a window pixel for the interface members.
#include "interface/interface_scene.h"

#include "raster/raster_state.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"

InterfaceScreenSize InterfaceScreen() {
    if (!raster.exists()) return {};
    const D3DPRESENT_PARAMETERS& present = Raster().presentParameters;
    return {present.BackBufferWidth, present.BackBufferHeight};
}

InterfaceGroundPoint InterfaceGroundUnderPixel(const GFXScene& scene, int32_t x, int32_t y) {
    const auto [clipX, clipY] = WindowPixelToClip(static_cast<float>(x), static_cast<float>(y));
    GFXTerrainHit hit;
    scene.GetLocationUnderMouse(true, hit, clipX, clipY);
    return {hit.x, hit.y, hit.walkLevel};
}
