// The sky's shaders.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

// Gives the name lookup the sky's tables as views, without copying.
std::span<const D3D9VertexShaderEntry> D3D9SkyVertexShaders();
std::span<const D3D9PixelShaderEntry> D3D9SkyPixelShaders();
