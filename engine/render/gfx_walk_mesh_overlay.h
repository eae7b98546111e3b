// The walk-mesh overlay: while the engine setting DrawWalkMesh is on, the walk meshes of the objects
// in view are drawn as a magenta wireframe over the main image.
#pragma once

#include "render/gfx_matrix.h"

#include <memory>
#include <span>
#include <vector>

class GFXModeledObject;
struct gpath_mesh_real;
struct GVertexShader;

struct GFXWalkMeshOverlayEntry {
    // Rotation and scale in the first three columns, translation in the fourth.
    GFXMatrix34 transform = GFXIdentity34;
    // Held for the frame.
    std::shared_ptr<const gpath_mesh_real> mesh;
};

// One frame's entries, emptied with the frame.
using GFXWalkMeshOverlay = std::vector<GFXWalkMeshOverlayEntry>;

// The twin's walk mesh, from its unit template, with the twin's transform; nothing when the template
// has none.
void AddWalkMeshOverlay(GFXWalkMeshOverlay& list, const GFXModeledObject& twin);
// Main thread: each entry's mesh as an indexed triangle list in wireframe, the fill mode restored.
void DrawWalkMeshOverlay(const GFXWalkMeshOverlay& list, std::span<const float, 16> viewProjection,
                         GVertexShader* shader);
