// The walk-mesh debug overlay.
#include "render/gfx_walk_mesh_overlay.h"

#include "path/gpath_mesh_real.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_modeled_object.h"
#include "units/g_unit_object_template.h"

#include <algorithm>

// Collects walk meshes with their transforms, then draws them in one wireframe pass.
// AddWalkMeshOverlay bakes the twin's scale into a copy of its matrix and stores it with a shared
// hold on the mesh, so DrawWalkMeshOverlay needs only the list and not the twins. Drawing sets the
// common raster state once, then uploads constants and geometry entry by entry.
void AddWalkMeshOverlay(GFXWalkMeshOverlay& list, const GFXModeledObject& twin) {
    const GMapObjectBaseTemplate* objectTemplate = twin.objectTemplate;
    const GUnitObjectTemplate* unit = objectTemplate ? objectTemplate->As<GUnitObjectTemplate>() : nullptr;
    if (!unit || !unit->WalkMesh) return;
    GFXMatrix34 transform = twin.matrix;
    // Scaling column by column applies the scale along the object's own axes, before the rotation;
    // the translation in elements 3, 7 and 11 is not touched.
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            transform[4 * row + column] *= twin.scale[column];
    list.push_back({transform, unit->WalkMesh});
}

void DrawWalkMeshOverlay(const GFXWalkMeshOverlay& list, std::span<const float, 16> viewProjection,
                         GVertexShader* shader) {
    RasterSetVertexShader(shader);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
    // Read before the switch to wireframe, because the last line needs the old value to put it
    // back.
    const DWORD fillMode = RasterGetFillMode();
    RasterSetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterDisableAlphaBlendAndTest();
    for (DWORD stage = 0; stage < 4; ++stage)
        RasterSetTexture(stage, nullptr);
    for (const GFXWalkMeshOverlayEntry& entry : list) {
        const gpath_mesh_real* mesh = entry.mesh.get();
        // A mesh without a whole triangle has nothing to draw.
        if (!mesh || mesh->indices.size() < 3 || mesh->vertices.empty()) continue;
        float constants[5 * 4] = {};
        const std::array<float, 16> rows = ProjectTransform(viewProjection, entry.transform);
        std::copy(rows.begin(), rows.end(), constants);
        // Registers 0 to 3 hold the 16 projected floats and register 4 the colour 1, 0, 1, 1;
        // element 17 keeps its zero from the initialiser.
        constants[16] = 1.0f, constants[18] = 1.0f, constants[19] = 1.0f;
        RasterSetVertexShaderConstantF(0, constants, 5);
        static_assert(sizeof(mesh->vertices[0]) == 12, "walk-mesh vertices are three floats");
        RasterDrawIndexedTrianglesUP(mesh->vertex_count(), static_cast<UINT>(mesh->indices.size() / 3),
                                     mesh->indices.data(), mesh->vertices.data());
    }
    RasterSetRenderState(D3DRS_FILLMODE, fillMode);
}
