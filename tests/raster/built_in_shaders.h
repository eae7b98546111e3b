// Writes the shader files of the raster layer's built-in resources into the test's working folder.
#pragma once

#include "shader_files.h"

namespace test {

// Two name lists feed one function, which passes each name to the writer for its own shader stage.
// A name added to a list is therefore written without touching the loops, but it must stand in the
// list of its stage, since that decides which writer gets it.
inline const char* const BuiltInVertexShaders[] = {"raster_text", "raster_quad", "raster_quad3D",
                                                   "raster_quadoutline", "raster_robustparticle"};
// The covered lanes test passes raster_notexture and raster_textodepth in these same spellings, so
// a rename here must be made there too.
inline const char* const BuiltInPixelShaders[] = {"raster_notexture",
                                                  "raster_simpletexture",
                                                  "raster_textureonly",
                                                  "raster_alphaonlytexture",
                                                  "raster_alphareplicatetexture",
                                                  "raster_textodepth",
                                                  "raster_textodepthplusalpha",
                                                  "raster_simplesignedtexture",
                                                  "raster_greytexture",
                                                  "raster_redtoall"};

inline void WriteBuiltInShaders() {
    for (const char* name : BuiltInVertexShaders)
        WriteVertexShaderFiles(name);
    for (const char* name : BuiltInPixelShaders)
        WritePixelShaderFiles(name);
}

} // namespace test
