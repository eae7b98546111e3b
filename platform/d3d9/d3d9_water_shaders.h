// The water's shaders: the animated normal map and the water surface over the terrain.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

std::span<const D3D9VertexShaderEntry> D3D9WaterVertexShaders();
std::span<const D3D9PixelShaderEntry> D3D9WaterPixelShaders();
