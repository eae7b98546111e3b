// The fog-of-war pre-pass: every fog section's texture redrawn from the circles of vision of the
// twins the camera sees around it and of the scene's timed revealers.
#pragma once

#include "render/gfx_constant_batch.h"

class GFXFogofWar;
class GFXScene;
struct GFXTwinList;

// The circle of every twin of the list that is not detached and has a ground radius, over the image
// covering ox .. ox + width, oy .. oy + height; full batches are drawn as they fill.
void GFXAddViewCircles(const GFXTwinList& list, GFXConstantBatch& circles, float ox, float oy, float width,
                       float height);

// Main thread, inside the frame: each view's texture cleared to the intensity, then the brightest
// circle wins. A view without a texture, or one whose texture is not loaded, is left alone.
void GFXDrawFogofWarTextures(GFXScene& scene, const GFXFogofWar& fog, float intensity);
