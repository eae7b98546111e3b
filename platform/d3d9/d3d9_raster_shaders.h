// The software shaders each group of shader files stands for, one table per group.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

// The raster back end's built-ins: text, screen quads and the small pixel shaders.
std::span<const D3D9VertexShaderEntry> D3D9RasterVertexShaders();
std::span<const D3D9PixelShaderEntry> D3D9RasterPixelShaders();
