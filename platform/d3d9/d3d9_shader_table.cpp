// Finding a software shader by the implementation name its file carries.
#include "d3d9/d3d9_hdr_shaders.h"
#include "d3d9/d3d9_object_shaders.h"
#include "d3d9/d3d9_particle_shader.h"
#include "d3d9/d3d9_raster_shaders.h"
#include "d3d9/d3d9_shader_functions.h"
#include "d3d9/d3d9_shadow_fog_shaders.h"
#include "d3d9/d3d9_sky_shaders.h"
#include "d3d9/d3d9_terrain_shaders.h"
#include "d3d9/d3d9_water_shaders.h"

#include <initializer_list>

namespace {

// Finds a shader entry by comparing the name with each table's entries in the order listed. The
// first match wins, so a name repeated in a later table is never reached. The result points into
// the table itself, not to a copy.
template <class Entry>
const Entry* Find(std::initializer_list<std::span<const Entry>> tables, std::string_view name) {
    for (std::span<const Entry> table : tables)
        for (const Entry& entry : table)
            if (name == entry.name) return &entry;
    return nullptr;
}

} // namespace

const D3D9VertexShaderEntry* D3D9FindVertexShader(std::string_view name) {
    // Code without the implementation header parses to an empty name, which ends here as not
    // found.
    if (name.empty()) return nullptr;
    return Find({D3D9RasterVertexShaders(), D3D9ParticleVertexShaders(), D3D9ObjectVertexShaders(),
                 D3D9SkyVertexShaders(), D3D9TerrainVertexShaders(), D3D9WaterVertexShaders(),
                 D3D9ShadowFogVertexShaders()},
                name);
}

const D3D9PixelShaderEntry* D3D9FindPixelShader(std::string_view name) {
    if (name.empty()) return nullptr;
    // The shadow and fog vertex shaders pair with raster pixel shaders, so they bring no table
    // here.
    return Find({D3D9RasterPixelShaders(), D3D9ObjectPixelShaders(), D3D9SkyPixelShaders(),
                 D3D9HdrPixelShaders(), D3D9TerrainPixelShaders(), D3D9WaterPixelShaders()},
                name);
}
