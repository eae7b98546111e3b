// One battle-sized frame at 1280 x 720 through the stand-in device's software rasteriser with 1 and 8
// threads, beside Mesa's llvmpipe (through OSMesa) drawing the same triangles with the same texture.
//
// The frame: a sky quad, a terrain of 64 x 40 cells (5,120 triangles) under a 512 x 512 texture sampled
// bilinearly with wrapping, and 400 creature boxes of 12 triangles each, all depth-tested, in clip space
// (the same vertices feed both rasterisers; OpenGL's depth range is mapped to the same planes).
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_rasteriser.h"
#include "d3d9/d3d9_shader_format.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr UINT Width = 1280, Height = 720;
constexpr UINT TextureSize = 512;

struct Vertex {
    float x, y, z, w;
    D3DCOLOR colour;
    float u, v;
};

// A camera looking down onto the ground at 45 degrees: world (x forward, y right, z up) to clip space.
Vertex Project(float x, float y, float z, D3DCOLOR colour, float u, float v) {
    const float c = std::cos(0.785f), s = std::sin(0.785f);
    const float eyeX = x + 30.0f, eyeZ = z - 40.0f;
    const float depth = eyeX * c - eyeZ * s, up = eyeX * s + eyeZ * c;
    const float nearPlane = 1.0f, farPlane = 400.0f;
    const float zClip = (depth - nearPlane) * farPlane / (farPlane - nearPlane);
    return {y * 1.2f, up * 2.0f, zClip, depth, colour, u, v};
}

std::vector<Vertex> BattleFrame() {
    std::vector<Vertex> v;
    auto quad = [&](const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
        v.insert(v.end(), {a, b, c, c, b, d});
    };
    // Sky behind everything.
    quad({-1, 1, 0.999f, 1, 0xFF6080C0, 0, 0}, {1, 1, 0.999f, 1, 0xFF6080C0, 1, 0},
         {-1, -1, 0.999f, 1, 0xFF6080C0, 0, 1}, {1, -1, 0.999f, 1, 0xFF6080C0, 1, 1});
    // Terrain: 64 cells forward by 40 across, four texture repeats.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 40; ++j) {
            auto at = [&](int a, int b) {
                const float height = std::sin(a * 0.3f) * std::cos(b * 0.2f) * 1.5f;
                return Project(a * 2.0f, (b - 20) * 2.0f, height, 0xFFFFFFFF, a / 16.0f, b / 16.0f);
            };
            quad(at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i, j + 1));
        }
    // Two armies of 200 boxes each.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (int army = 0; army < 2; ++army)
        for (int k = 0; k < 200; ++k) {
            const float x = 40 + army * 12 + spread(random) * 5, y = spread(random) * 25, z = 2.0f;
            const D3DCOLOR colour = army ? 0xFFC03030 : 0xFF3030C0;
            const float h = 0.6f, t = 2.0f;
            auto p = [&](float dx, float dy, float dz) { return Project(x + dx, y + dy, z + dz, colour, 0.5f, 0.5f); };
            const Vertex c[8] = {p(-h, -h, -t), p(h, -h, -t), p(-h, h, -t), p(h, h, -t),
                                 p(-h, -h, t),  p(h, -h, t),  p(-h, h, t),  p(h, h, t)};
            quad(c[4], c[5], c[6], c[7]);
            quad(c[0], c[1], c[4], c[5]);
            quad(c[2], c[3], c[6], c[7]);
            quad(c[0], c[2], c[4], c[6]);
            quad(c[1], c[3], c[5], c[7]);
            quad(c[0], c[1], c[2], c[3]);
        }
    return v;
}

std::vector<uint8_t> GroundTexels() {
    std::vector<uint8_t> texels(TextureSize * TextureSize * 4);
    for (UINT y = 0; y < TextureSize; ++y)
        for (UINT x = 0; x < TextureSize; ++x) {
            uint8_t* t = &texels[(y * TextureSize + x) * 4];
            const auto shade = static_cast<uint8_t>(96 + ((x ^ y) & 63));
            t[0] = static_cast<uint8_t>(shade / 2);
            t[1] = shade;
            t[2] = static_cast<uint8_t>(shade / 3);
            t[3] = 255;
        }
    return texels;
}

const std::vector<Vertex>& Frame() {
    static const std::vector<Vertex> frame = BattleFrame();
    return frame;
}

class SoftwareDevice {
public:
    explicit SoftwareDevice(unsigned threads) : rasteriser_(threads) {
        D3D9ResetAdapter();
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferWidth = Width;
        parameters.BackBufferHeight = Height;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device_);
        device_->SetCallRecording(false);
        device_->SetDrawTarget(&rasteriser_);
        const std::vector<DWORD> vs = D3D9MakeShaderCode(D3DVS_VERSION(3, 0), "raster_passthrough");
        const std::vector<DWORD> ps = D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "raster_simpletexture");
        device_->CreateVertexShader(vs.data(), &vertexShader_);
        device_->CreatePixelShader(ps.data(), &pixelShader_);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        device_->CreateVertexDeclaration(elements, &declaration_);
        device_->CreateTexture(TextureSize, TextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
        const std::vector<uint8_t> texels = GroundTexels();
        std::copy(texels.begin(), texels.end(), texture_->Level(0)->Bits());
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        device_->SetVertexDeclaration(declaration_);
        device_->SetTexture(0, texture_);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    ~SoftwareDevice() {
        for (IUnknown* object : std::initializer_list<IUnknown*>{texture_, declaration_, pixelShader_, vertexShader_,
                                                                 device_, direct3d_})
            if (object) object->Release();
    }
    void DrawFrame() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const std::vector<Vertex>& frame = Frame();
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(frame.size() / 3), frame.data(), sizeof(Vertex));
    }
    D3D9Rasteriser& Rasteriser() { return rasteriser_; }

private:
    D3D9Rasteriser rasteriser_;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
};

void BM_SoftwareRasteriser(benchmark::State& state) {
    SoftwareDevice device(static_cast<unsigned>(state.range(0)));
    device.DrawFrame();
    device.Rasteriser().ResetCounts();
    for (auto _ : state)
        device.DrawFrame();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(device.Rasteriser().Triangles()),
                                                       benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(device.Rasteriser().Pixels()),
                                                    benchmark::Counter::kIsRate);
    state.counters["pixels/frame"] = static_cast<double>(device.Rasteriser().Pixels()) / frames;
}
BENCHMARK(BM_SoftwareRasteriser)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same vertices through OpenGL 1.1 vertex arrays: OpenGL's clip depth runs from -w to w where the
// device's runs from 0 to w, so z becomes 2z - w.
void BM_Llvmpipe(benchmark::State& state) {
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<uint8_t> pixels(size_t{Width} * Height * 4);
    OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, Width, Height);
    std::vector<Vertex> frame = Frame();
    for (Vertex& v : frame) {
        v.z = 2 * v.z - v.w;
        // D3D colours are BGRA in memory; OpenGL reads RGBA.
        const D3DCOLOR c = v.colour;
        v.colour = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
    }
    const std::vector<uint8_t> texels = GroundTexels();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TextureSize, TextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, Width, Height);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(Vertex), &frame[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &frame[0].colour);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &frame[0].u);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(frame.size()));
        glFinish();
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(frame.size() / 3) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
}
BENCHMARK(BM_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
