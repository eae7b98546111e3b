// Writes the stand-in's shader files into the test's working folder, as the resource tree holds them.
#pragma once

#include "d3d9/d3d9_caps.h"
#include "d3d9/d3d9_shader_format.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace test {

inline std::string ShaderBytes(const std::vector<DWORD>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(DWORD));
}

// "Resource/Shader/<file>".
inline void WriteShader(const std::string& file, const std::vector<DWORD>& code) {
    std::filesystem::create_directories("Resource/Shader");
    WriteFile("Resource/Shader/" + file, ShaderBytes(code));
}

// Implementation names are lower case; file names keep their case.
inline std::string ShaderImplementation(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The shader of that name for both shader models, implemented by the built-in of the same name.
inline void WriteVertexShaderFiles(const std::string& name) {
    const std::string implementation = ShaderImplementation(name);
    WriteShader(name + ".20.cvsh", D3D9MakeShaderCode(D3DVS_VERSION(2, 0), implementation.c_str()));
    WriteShader(name + ".30.cvsh", D3D9MakeShaderCode(D3DVS_VERSION(3, 0), implementation.c_str()));
}
inline void WritePixelShaderFiles(const std::string& name) {
    const std::string implementation = ShaderImplementation(name);
    WriteShader(name + ".20.cpsh", D3D9MakeShaderCode(D3DPS_VERSION(2, 0), implementation.c_str()));
    WriteShader(name + ".30.cpsh", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), implementation.c_str()));
}

} // namespace test
