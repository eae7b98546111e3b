// The frame's step that belongs to the culling: until it is built it files only the main view's
// twins.
#pragma once

#include <cstdint>

class GFXScene;
class GFXORMFrame;
class GFXTerrainFrame;

// Fills both frames from the camera; narrows the camera's planes and fits the shadow projector.
void GFXCullAndGather(GFXScene& scene, GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t);
