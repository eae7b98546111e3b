// The demo battle's frame at 1280 x 720 through the stand-in device's software rasteriser with 1 and 8
// threads, beside Mesa's llvmpipe (through OSMesa) drawing the same triangles with the same textures.
//
// The frame is the game's own: frame 150 of the demo battle (the armies fighting in the still camera's
// view), played headless with a 1280 x 720 desktop while the device writes that frame's tape
// (d3d9_frame_tape.h) into the build folder; a missing tape is recorded by running the game once.
// The software side draws the tape again (its clears, fills and draws with their shaders, states and
// targets). llvmpipe gets each draw's triangles after its software vertex shader, in clip space, with
// the draw's first texture sampled bilinearly and wrapped, the draw's depth test, depth write, blend
// and cull, into one 1280 x 720 colour and depth buffer, cleared once and again where the draws move
// to other surfaces (the game clears each pass's targets); draws the software rasteriser has no pixel
// shader for (the shadow map, the fog-of-war textures) are left out on both sides. That is
// fixed-function drawing: none of the shaders' arithmetic (the terrain's three layers, lighting), no
// second target read back (the HDR chain), no stencil and no points (the particles). So that like can be set against like, the software side is
// also timed drawing only the draws llvmpipe gets (whole=0), and both report triangles and pixels a
// frame: set up and shaded by the software rasteriser, submitted and passing the depth test (an
// occlusion query, outside the timed frames) for llvmpipe.
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_rasteriser.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9/d3d9_shader_functions.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT Width = 1280, Height = 720;
constexpr int TapedFrame = 150;

// The last change to what the game reads from the content folder: the scenario and scripts at its
// top and every file in its folders (a run writes only logs, caps and its saved state at the top).
std::filesystem::file_time_type NewestContent() {
    namespace fs = std::filesystem;
    const fs::path root = QM_CONTENT_FOLDER;
    fs::file_time_type newest = fs::file_time_type::min();
    std::error_code error;
    for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file()) continue;
        const fs::path extension = entry->path().extension();
        if (entry.depth() > 0 || extension == ".twkscn" || extension == ".fus") newest = std::max(newest, entry->last_write_time());
    }
    return newest;
}

// The tape, recorded by the game on first use and again whenever the content changed after it.
std::string TapePath() {
    const std::string path = std::string(QM_BENCH_FOLDER) + "/demo-frame-1280x720.tape";
    std::error_code error;
    const auto taped = std::filesystem::last_write_time(path, error);
    if (error || taped < NewestContent()) {
        std::filesystem::remove(path, error);
        const std::string command = std::string("cd '") + QM_CONTENT_FOLDER +
                                    "' && QM_HEADLESS=1 QM_RASTERISE=0 QM_DESKTOP_SIZE=1280x720 QM_WINDOW_FRAMES=" +
                                    std::to_string(TapedFrame + 2) + " QM_FRAME_TAPE=" + std::to_string(TapedFrame) +
                                    ":'" + path + "' '" + QM_GAME + "' -dev86 -w > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "recording the demo frame failed\n");
    }
    return path;
}

// A device of the game's back-buffer size and format with the tape's objects on it.
class TapedDevice {
public:
    TapedDevice() {
        D3D9ResetAdapter();
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = D3D9WindowedParameters(Width, Height);
        direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device_);
        device_->SetCallRecording(false);
        std::string error;
        tape_ = D3D9FrameTape::Load(TapePath(), *device_, &error);
        if (!tape_) std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~TapedDevice() {
        tape_.reset();
        device_->Release();
        direct3d_->Release();
    }
    IDirect3DDevice9& Device() { return *device_; }
    const D3D9FrameTape* Tape() const { return tape_.get(); }
    // FNV-1a of the back buffer's rows.
    uint64_t BackBufferHash() {
        IDirect3DSurface9* back = nullptr;
        if (device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK || !back) return 0;
        uint64_t hash = 1469598103934665603ull;
        const UINT rowBytes = back->Desc().Width * 4;
        for (UINT y = 0; y < back->Desc().Height; ++y)
            for (UINT x = 0; x < rowBytes; ++x)
                hash = (hash ^ back->Bits()[size_t{y} * back->Pitch() + x]) * 1099511628211ull;
        back->Release();
        return hash;
    }

private:
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<D3D9FrameTape> tape_;
};

// Hands the rasteriser only the draws llvmpipe is given (D3D9FrameTape::FlatDraws: triangles through a
// software vertex shader, with a software pixel shader), for a comparison of the same triangles; the
// others count as drawn.
class LlvmpipeDraws final : public D3D9DrawTarget {
public:
    explicit LlvmpipeDraws(D3D9Rasteriser& rasteriser) : rasteriser_(rasteriser) {}
    bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
              const void* userIndices) override {
        const bool triangles =
            call.type == D3DPT_TRIANGLELIST || call.type == D3DPT_TRIANGLESTRIP || call.type == D3DPT_TRIANGLEFAN;
        if (!triangles || !state.vertexShader || !D3D9FindVertexShader(state.vertexShader->Implementation()))
            return true;
        return rasteriser_.Draw(call, state, userVertices, userIndices);
    }
    void Presented(const IDirect3DSurface9& frontBuffer) override { rasteriser_.Presented(frontBuffer); }
    void Flush() override { rasteriser_.Flush(); }
    // The clears are written as the rasteriser writes them when it draws the whole frame (by the bands);
    // a clear only the left-out draws would have met stays remembered until something reads its pixels.
    bool WritesPendingFills() const override { return rasteriser_.WritesPendingFills(); }
    bool FillsInOrder(IDirect3DSurface9& surface, const d3d9pixels::PixelFill& fill) override {
        return rasteriser_.FillsInOrder(surface, fill);
    }

private:
    D3D9Rasteriser& rasteriser_;
};

// range(0): threads; range(1): 1 for the whole frame, 0 for llvmpipe's draws only.
void BM_SoftwareRasteriser(benchmark::State& state) {
    TapedDevice taped;
    if (!taped.Tape()) {
        state.SkipWithError("no demo frame tape");
        return;
    }
    D3D9Rasteriser rasteriser(static_cast<unsigned>(state.range(0)));
    LlvmpipeDraws sameDraws(rasteriser);
    D3D9DrawTarget& target = state.range(1) ? static_cast<D3D9DrawTarget&>(rasteriser) : sameDraws;
    taped.Device().SetDrawTarget(&rasteriser);
    std::vector<std::string> undrawn;
    taped.Tape()->Replay(taped.Device(), target, &undrawn);
    // The picture the first frame left, so that builds and thread counts can be checked for the same bytes.
    std::fprintf(stderr, "threads %d whole %d: back buffer %016llx\n", static_cast<int>(state.range(0)),
                 static_cast<int>(state.range(1)), static_cast<unsigned long long>(taped.BackBufferHash()));
    static bool listed = false;
    if (!listed) {
        listed = true;
        std::map<std::string, int> counts;
        for (const std::string& pair : undrawn)
            ++counts[pair];
        for (const auto& [pair, count] : counts)
            std::fprintf(stderr, "not drawn: %d x %s\n", count, pair.c_str());
    }
    rasteriser.ResetCounts();
    for (auto _ : state)
        taped.Tape()->Replay(taped.Device(), target);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["draws"] = static_cast<double>(taped.Tape()->DrawCount());
    state.counters["not drawn"] = static_cast<double>(undrawn.size());
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(rasteriser.Triangles()), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(rasteriser.Pixels()), benchmark::Counter::kIsRate);
    state.counters["pixels/frame"] = static_cast<double>(rasteriser.Pixels()) / frames;
    state.counters["triangles/frame"] = static_cast<double>(rasteriser.Triangles()) / frames;
}
BENCHMARK(BM_SoftwareRasteriser)
    ->ArgNames({"threads", "whole"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Level 0 of a texture as 8-bit BGRA texels for OpenGL.
std::vector<uint8_t> Texels(const IDirect3DTexture9& texture) {
    const IDirect3DSurface9& level = *texture.Level(0);
    const D3DSURFACE_DESC& desc = level.Desc();
    const D3D9TexelReader read = D3D9TexelReaderFor(desc.Format);
    std::vector<uint8_t> texels(size_t{desc.Width} * desc.Height * 4, 255);
    auto byte = [](float f) { return static_cast<uint8_t>(f <= 0 ? 0 : f >= 1 ? 255 : f * 255.0f + 0.5f); };
    for (UINT y = 0; y < desc.Height && read; ++y)
        for (UINT x = 0; x < desc.Width; ++x) {
            const D3D9Vec4 t = read(level.Bits(), level.Pitch(), x, y);
            uint8_t* out = &texels[(size_t{y} * desc.Width + x) * 4];
            out[0] = byte(t.z);
            out[1] = byte(t.y);
            out[2] = byte(t.x);
            out[3] = byte(t.w);
        }
    return texels;
}

GLenum GlBlend(DWORD blend) {
    static const GLenum factors[] = {GL_ONE,       GL_ZERO,      GL_ONE,       GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,     GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR};
    return blend < std::size(factors) ? factors[blend] : GL_ONE;
}

// The draws with OpenGL 1.1 vertex arrays. OpenGL's clip depth runs from -w to w where the device's
// runs from 0 to w, so z becomes 2z - w; its window rows run upward, so viewports are flipped.
void BM_Llvmpipe(benchmark::State& state) {
    TapedDevice taped;
    if (!taped.Tape()) {
        state.SkipWithError("no demo frame tape");
        return;
    }
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<uint8_t> pixels(size_t{Width} * Height * 4);
    OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, Width, Height);
    // The draws the software rasteriser draws too: those its pixel shaders cover.
    std::vector<D3D9FlatDraw> draws = taped.Tape()->FlatDraws();
    std::erase_if(draws, [](const D3D9FlatDraw& draw) { return !draw.softwarePixels; });
    std::map<const IDirect3DTexture9*, GLuint> textures;
    size_t triangles = 0;
    for (D3D9FlatDraw& draw : draws) {
        for (D3D9FlatDraw::Vertex& v : draw.vertices)
            v.z = 2 * v.z - v.w;
        triangles += draw.vertices.size() / 3;
        if (!draw.texture || textures.count(draw.texture)) continue;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const D3DSURFACE_DESC& desc = draw.texture->Level(0)->Desc();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, Texels(*draw.texture).data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        textures[draw.texture] = name;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glFrontFace(GL_CCW);
    // Pixels that pass the depth test, counted once by an occlusion query around each draw (outside
    // the timed frames), to set against the software rasteriser's shaded pixels.
    const auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(OSMesaGetProcAddress("glGenQueries"));
    const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(OSMesaGetProcAddress("glBeginQuery"));
    const auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(OSMesaGetProcAddress("glEndQuery"));
    const auto queryResult = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(OSMesaGetProcAddress("glGetQueryObjectuiv"));
    const bool counting = genQueries && beginQuery && endQuery && queryResult;
    GLuint query = 0;
    if (counting) genQueries(1, &query);
    double passedPixels = 0;
    auto frame = [&](bool count) {
        glViewport(0, 0, Width, Height);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A pass that draws into other surfaces than the one before starts on a cleared buffer, as the
        // game clears each pass's targets.
        const IDirect3DSurface9 *target = nullptr, *depthStencil = nullptr;
        for (const D3D9FlatDraw& draw : draws) {
            if (draw.target != target || draw.depthStencil != depthStencil) {
                if (target) {
                    glViewport(0, 0, Width, Height);
                    glDepthMask(GL_TRUE);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                }
                target = draw.target;
                depthStencil = draw.depthStencil;
            }
            const D3DVIEWPORT9& v = draw.viewport;
            glViewport(static_cast<GLint>(v.X), static_cast<GLint>(Height) - static_cast<GLint>(v.Y + v.Height),
                       static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
            draw.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            glDepthFunc(GL_NEVER + (draw.depthFunction ? draw.depthFunction - 1 : 3));
            glDepthMask(draw.depthWrite ? GL_TRUE : GL_FALSE);
            draw.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glBlendFunc(GlBlend(draw.sourceBlend), GlBlend(draw.destinationBlend));
            // Both cull by the winding the picture shows (the flipped viewport moves the rows, not the
            // triangles): the device's counter-clockwise faces are OpenGL's front faces here. Culling
            // the other side hid the terrain and left a sixth of the pixels.
            if (draw.cull == D3DCULL_NONE) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(draw.cull == D3DCULL_CCW ? GL_FRONT : GL_BACK);
            }
            if (draw.texture) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, textures[draw.texture]);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            glVertexPointer(4, GL_FLOAT, sizeof(D3D9FlatDraw::Vertex), &draw.vertices[0].x);
            glTexCoordPointer(2, GL_FLOAT, sizeof(D3D9FlatDraw::Vertex), &draw.vertices[0].u);
            if (count) beginQuery(GL_SAMPLES_PASSED, query);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(draw.vertices.size()));
            if (count) {
                endQuery(GL_SAMPLES_PASSED);
                GLuint passed = 0;
                queryResult(query, GL_QUERY_RESULT, &passed);
                passedPixels += passed;
            }
        }
        glFinish();
    };
    frame(counting);
    for (auto _ : state)
        frame(false);
    state.counters["draws"] = static_cast<double>(draws.size());
    if (counting) {
        state.counters["pixels/frame"] = passedPixels;
        state.counters["pixels/s"] =
            benchmark::Counter(passedPixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    state.counters["triangles/frame"] = static_cast<double>(triangles);
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    for (const auto& [texture, name] : textures)
        glDeleteTextures(1, &name);
    OSMesaDestroyContext(context);
}
BENCHMARK(BM_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
