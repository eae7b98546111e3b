// Vertex and pixel shaders loaded from "Resource/Shader/", in the file of the device's shader model.
#pragma once

#include <string>

class IDirect3DPixelShader9;
class IDirect3DVertexShader9;
class IDirect3DVertexDeclaration9;
struct GVertexDeclaration;

struct GPixelShader {
    IDirect3DPixelShader9* shader = nullptr;
};

struct GVertexShader {
    IDirect3DVertexShader9* shader = nullptr;
    // One reference, taken at load.
    IDirect3DVertexDeclaration9* d3dDeclaration = nullptr;
    // Not owned; its use count counts this shader until it is released.
    GVertexDeclaration* declaration = nullptr;
};

// "Resource/Shader/" + name + ".20.cpsh" or ".30.cpsh" (".cvsh" for vertex shaders) by the raster
// state's shader model; the bare name for any other model.
std::string RasterShaderPath(const std::string& name, bool pixel);

// Render thread only. Each failure is one log line naming the full path, and null; each call reads
// the file and creates the shader anew. The caller owns the result.
GPixelShader* RasterLoadPixelShader(const std::string& name);
GVertexShader* RasterLoadVertexShader(const std::string& name, GVertexDeclaration* declaration);
// Release the device objects; the caller deletes the holder afterwards.
void RasterReleaseVertexShader(GVertexShader* shader);
void RasterReleasePixelShader(GPixelShader* shader);
