// The steps of other render modules, drawing nothing until those modules fill them.
#include "render/gfx_pass_steps.h"


void GFXDrawSky(GFXScene&, bool) {}

GTexture* GFXUpdateWaterNormalMap(GFXScene&, float) {
    return nullptr;
}

void GFXDrawMinimapImage(GFXScene&) {}

void GFXDrawFogofWarTextures(GFXScene&) {}

void GFXDrawWalkMeshOverlay(GFXScene&) {}

GTexture* GFXMinimapTarget() {
    return nullptr;
}
