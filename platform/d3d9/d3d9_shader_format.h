// The shader byte code the stand-in device accepts, and the header by which a file names the built-in
// software implementation it stands for (described in SHADERS.md).
#pragma once

#include "d3d9/d3d9_types.h"

#include <string>
#include <vector>

constexpr DWORD D3D9ShaderEndToken = 0x0000FFFF;
constexpr DWORD D3D9ShaderCommentOpcode = 0x0000FFFE;
// "QMSH" read as a little-endian DWORD: the tag of the implementation comment.
constexpr DWORD D3D9ShaderImplementationTag = 0x48534D51;
constexpr size_t D3D9ShaderMaxImplementationName = 64;

struct D3D9ShaderParse {
    // Tokens up to and including the end token; empty when the code is refused.
    std::vector<DWORD> tokens;
    // The implementation the header names; empty for code without the header.
    std::string implementation;
};

// Reads byte code from its version token to its end token, stepping over comment blocks, reading at
// most maxTokens tokens. Refused: another kind's version token (kindMask 0xFFFE0000 vertex,
// 0xFFFF0000 pixel), a version above supportedVersion, no end token within the limit, or an
// implementation comment whose name is empty, too long, not NUL-terminated or not of [a-z0-9_].
D3D9_API D3D9ShaderParse D3D9ParseShaderCode(const DWORD* function, size_t maxTokens, DWORD kindMask,
                                             DWORD supportedVersion);

// The byte code of a shader file: version token, the implementation comment, end token.
// version is D3DVS_VERSION(...) or D3DPS_VERSION(...).
D3D9_API std::vector<DWORD> D3D9MakeShaderCode(DWORD version, const std::string& implementation);
