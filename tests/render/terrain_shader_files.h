// The shader files of the terrain, sky, water, fog-of-war and minimap modules, each implemented by the
// built-in of its own name.
#pragma once

#include "raster/shader_files.h"

#include <string>

namespace test {

// Writes the files in loops over name parts, because splatter names are built from a pass, a layer
// suffix and a light suffix. In the above pass the pixel shaders vary by lights and the vertex
// shaders do not; below and reflect have it the other way round.
inline void WriteTerrainShaderFiles() {
    for (const char* name :
         {"terrain_wireframe", "terrain_shadow", "terrain_fogofwar", "terrain_cursor", "water_toscene"})
        WriteVertexShaderFiles(name);
    WritePixelShaderFiles("water_toscene");
    // The loop variables are std::string because a literal plus a char pointer would not compile.
    // With "_l3" and n "2" this writes pixel terrain_splatter_above_t2_l3 and vertex
    // terrain_splatter_below_t2_l3.
    for (const std::string lights : {"_l0", "_l3", "_l6"}) {
        WritePixelShaderFiles("terrain_splatter_above_ext" + lights);
        for (const std::string n : {"1", "2", "3"}) {
            WritePixelShaderFiles("terrain_splatter_above_t" + n + lights);
            WriteVertexShaderFiles("terrain_splatter_below_t" + n + lights);
            WriteVertexShaderFiles("terrain_splatter_reflect_t" + n + lights);
        }
    }
    for (const std::string n : {"1", "2", "3"}) {
        WriteVertexShaderFiles("terrain_splatter_above_t" + n);
        WritePixelShaderFiles("terrain_splatter_below_t" + n);
        WritePixelShaderFiles("terrain_splatter_reflect_t" + n);
    }
    WritePixelShaderFiles("terrain_splatter_below_ext");
    WritePixelShaderFiles("terrain_splatter_reflect_ext");
    for (const char* name : {"sky_color", "sky_cloud", "sky_stars", "water_crossproduct", "fogofwar_circle",
                             "minimap_point", "minimap_sprite"})
        WriteVertexShaderFiles(name);
    WritePixelShaderFiles("sky_color");
    WritePixelShaderFiles("water_crossproduct");
}

} // namespace test
