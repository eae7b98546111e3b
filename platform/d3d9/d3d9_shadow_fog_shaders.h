// The vertex shaders of the shadow map and of the fog of war.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

std::span<const D3D9VertexShaderEntry> D3D9ShadowFogVertexShaders();
