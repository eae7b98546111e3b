// The object shaders of the scene renderer's object passes.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

std::span<const D3D9VertexShaderEntry> D3D9ObjectVertexShaders();
std::span<const D3D9PixelShaderEntry> D3D9ObjectPixelShaders();
