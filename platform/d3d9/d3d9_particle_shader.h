// The particle batch's vertex shader.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

#include <span>

std::span<const D3D9VertexShaderEntry> D3D9ParticleVertexShaders();
