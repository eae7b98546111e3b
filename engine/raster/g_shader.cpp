// Loading shaders through the pack file system and creating them on the device.
#include "raster/g_shader.h"

#include "base/engine_log.h"
#include "d3d9/d3d9_shader_format.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_device_access.h"
#include "stx/pack_manager.h"

#include <cstring>
#include <vector>

namespace {

// The file as byte code words. The device reads up to an end token without knowing the length, so
// only a file that ends with one (as all byte code does) reaches it: it can never read past the copy.
enum class ShaderFile { Missing, Malformed, Read };

ShaderFile ReadShaderWords(const std::string& path, std::vector<DWORD>& words) {
    std::vector<uint8_t> bytes;
    if (!CPackManager::ReadFileBytes(path, bytes)) return ShaderFile::Missing;
    if (bytes.size() < 2 * sizeof(DWORD) || bytes.size() % sizeof(DWORD) != 0) return ShaderFile::Malformed;
    words.resize(bytes.size() / sizeof(DWORD));
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words.back() == D3D9ShaderEndToken ? ShaderFile::Read : ShaderFile::Malformed;
}

} // namespace

std::string RasterShaderPath(const std::string& name, bool pixel) {
    const uint32_t model = Raster().shaderModel;
    std::string path = "Resource/Shader/" + name;
    if (model == 0x20) path += pixel ? ".20.cpsh" : ".20.cvsh";
    if (model == 0x30) path += pixel ? ".30.cpsh" : ".30.cvsh";
    return path;
}

namespace {

// Reads the file and creates the device shader of its kind; null after the failure's log line.
// kind is "Pixel" or "Vertex"; create is the device's CreatePixelShader or CreateVertexShader.
template <class Shader>
Shader* CreateShaderFromFile(const std::string& path, const char* kind,
                             HRESULT (IDirect3DDevice9::*create)(const DWORD*, Shader**)) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    std::vector<DWORD> words;
    const ShaderFile file = ReadShaderWords(path, words);
    if (file == ShaderFile::Missing) {
        engine_log << "Raster error couldn't open " << kind << " Shader \"" << path << "\"" << std::endl;
        return nullptr;
    }
    Shader* shader = nullptr;
    if (device && file == ShaderFile::Read) (device->*create)(words.data(), &shader);
    if (!shader)
        engine_log << "Raster Error Create" << kind << "Shader Failed For \"" << path << "\"" << std::endl;
    return shader;
}

} // namespace

GPixelShader* RasterLoadPixelShader(const std::string& name) {
    IDirect3DPixelShader9* shader =
        CreateShaderFromFile(RasterShaderPath(name, true), "Pixel", &IDirect3DDevice9::CreatePixelShader);
    return shader ? new GPixelShader{shader} : nullptr;
}

GVertexShader* RasterLoadVertexShader(const std::string& name, GVertexDeclaration* declaration) {
    const std::string path = RasterShaderPath(name, false);
    IDirect3DVertexShader9* shader =
        CreateShaderFromFile(path, "Vertex", &IDirect3DDevice9::CreateVertexShader);
    if (!shader) return nullptr;
    if (!declaration || !declaration->declaration) {
        engine_log << "Raster VertexShader Error no format given \"" << path << "\"" << std::endl;
        // Not handed out, so not kept either.
        shader->Release();
        return nullptr;
    }
    ++declaration->useCount;
    declaration->declaration->AddRef();
    return new GVertexShader{shader, declaration->declaration, declaration};
}

void RasterReleaseVertexShader(GVertexShader* shader) {
    RasterCheckRenderThread();
    if (!shader) return;
    if (shader->d3dDeclaration) {
        if (shader->declaration) --shader->declaration->useCount;
        shader->d3dDeclaration->Release();
        shader->d3dDeclaration = nullptr;
    }
    if (shader->shader) {
        shader->shader->Release();
        shader->shader = nullptr;
    }
}

void RasterReleasePixelShader(GPixelShader* shader) {
    RasterCheckRenderThread();
    if (shader && shader->shader) {
        shader->shader->Release();
        shader->shader = nullptr;
    }
}
