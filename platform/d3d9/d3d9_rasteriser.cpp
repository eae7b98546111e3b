// The software rasteriser: primitive assembly, vertex shading, and banded drawing of a draw call.
#include "d3d9/d3d9_rasteriser.h"

#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_output_merger.h"
#include "d3d9/d3d9_pixel_batch.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9/d3d9_shader_functions.h"
#include "d3d9/d3d9_triangles.h"
#include "d3d9/d3d9_vertex_fetch.h"
#include "d3d9/d3d9_workers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr uint32_t NoVertex = D3D9NoVertex;
// Below this many candidate pixels a draw is not worth waking the workers for.
constexpr int64_t ParallelPixels = 8192;
// Lines are stepped one pixel at a time; longer ones are cut off.
constexpr int32_t MaxLineSteps = 1 << 14;

// Vertices without a vertex shader whose declaration gives screen positions (POSITIONT): the position
// is in pixels with 1/w, the colour (white when absent) and the texture coordinate pass through.
void PreTransformedVertex(const D3D9VertexInput& in, const D3D9Registers&, D3D9VertexOutput& out) {
    out.position = in[D3D9Input::Position];
    out.varyings[0] = in[D3D9Input::Color];
    out.varyings[1] = in[D3D9Input::TexCoord0];
}

const D3D9VertexShaderEntry PreTransformed{"", &PreTransformedVertex, 2};

bool HasScreenPositions(const IDirect3DVertexDeclaration9* declaration) {
    if (!declaration) return false;
    for (const D3DVERTEXELEMENT9& e : declaration->Elements())
        if (e.Stream != 0xFF && e.Usage == D3DDECLUSAGE_POSITIONT) return true;
    return false;
}

bool HasColour(const IDirect3DVertexDeclaration9* declaration) {
    for (const D3DVERTEXELEMENT9& e : declaration->Elements())
        if (e.Stream != 0xFF && e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) return true;
    return false;
}

// Screen position and 1/w back to clip space through the viewport, so that screen vertices take the
// same clipping and set-up as every other.
D3D9Vec4 ScreenToClip(const D3D9Vec4& p, const D3D9ScreenMap& screen) {
    const float w = p.w > 0 ? 1.0f / p.w : 1.0f;
    const auto x = static_cast<float>((p.x - screen.x) / screen.width * 2.0 - 1.0);
    const auto y = static_cast<float>(1.0 - (p.y - screen.y) / screen.height * 2.0);
    const float depthRange = screen.maxZ - screen.minZ;
    const float z = depthRange != 0 ? (p.z - screen.minZ) / depthRange : p.z;
    return {x * w, y * w, z * w, w};
}

unsigned DefaultThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

} // namespace

// A pixel of a point or line: its position, depth and the unprojected varyings.
struct D3D9Rasteriser::Point {
    int32_t x, y;
    float z;
    std::array<D3D9Vec4, D3D9VaryingCount> varyings;
};

// One draw's primitives, and the working storage kept from draw to draw so that a frame's draws
// allocate nothing once warm.
struct D3D9Rasteriser::Assembly {
    D3D9ScreenMap screen;
    uint32_t varyings = 0;
    const D3D9VertexShaderEntry* shader = nullptr;
    bool screenPositions = false;
    bool white = false;
    std::vector<D3D9Triangle> triangles;
    std::vector<Point> points;

    // The vertex number of every reference (NoVertex where an index lies past its buffer), the
    // shaded vertices and each reference's slot among them, and which references have a vertex.
    std::vector<uint32_t> numbers;
    std::vector<int32_t> slots;
    std::vector<D3D9ClipVertex> shaded;
    std::vector<D3D9ClipVertex> corners;
    std::vector<uint8_t> present;
    // The triangles each band meets, in draw order: band b's are bandTriangles[bandStart[b] ..
    // bandStart[b + 1]).
    std::vector<uint32_t> bandStart;
    std::vector<uint32_t> bandTriangles;
    std::vector<uint64_t> bandPixels;

    void Begin() {
        triangles.clear();
        points.clear();
    }
};

D3D9Rasteriser::D3D9Rasteriser(unsigned threads) : assembly_(std::make_unique<Assembly>()) { SetThreads(threads); }

D3D9Rasteriser::~D3D9Rasteriser() = default;

void D3D9Rasteriser::SetThreads(unsigned threads) {
    runner_ = nullptr;
    workers_ = std::make_unique<D3D9Workers>(threads == 0 ? DefaultThreads() : threads);
}

void D3D9Rasteriser::SetJobRunner(D3D9JobRunner* runner) { runner_ = runner; }

unsigned D3D9Rasteriser::Threads() const { return runner_ ? runner_->Threads() : workers_->Threads(); }

D3D9JobRunner& D3D9Rasteriser::Jobs() const {
    if (runner_) return *runner_;
    return *workers_;
}

void D3D9Rasteriser::ResetCounts() {
    triangles_ = 0;
    pixels_ = 0;
}

void D3D9Rasteriser::Presented(const IDirect3DSurface9&) {}

void D3D9Rasteriser::Assemble(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                              const void* userIndices, Assembly& assembly) {
    const uint64_t references = D3D9VertexReferences(call.type, call.primitiveCount);
    if (references == 0 || references > MaxDrawVertices) return;
    const bool user = call.call == D3D9Call::DrawPrimitiveUP || call.call == D3D9Call::DrawIndexedPrimitiveUP;

    std::vector<uint32_t>& numbers = assembly.numbers;
    D3D9VertexNumbers(call, state, userIndices, references, numbers);

    const uint64_t userVertexCount =
        call.call == D3D9Call::DrawIndexedPrimitiveUP ? uint64_t{call.minIndex} + call.vertexCount : references;
    const D3D9VertexFetch fetch(call, state, userVertices, user ? userVertexCount * call.userStride : 0);
    const D3D9VertexShaderEntry* shader = assembly.shader;
    const D3D9Registers constants(state.vertexConstants.data(), state.vertexConstants.size());

    // Each vertex is shaded once per instance when the numbers are dense enough to index a table.
    uint32_t lowest = NoVertex, highest = 0;
    for (uint32_t n : numbers)
        if (n != NoVertex) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    if (lowest == NoVertex) return;
    const bool table = uint64_t{highest} - lowest < 2 * references + 1024;
    std::vector<int32_t>& slots = assembly.slots;
    slots.resize(table ? highest - lowest + 1 : 0);
    std::vector<D3D9ClipVertex>& shaded = assembly.shaded;
    std::vector<D3D9ClipVertex>& corners = assembly.corners;
    if (corners.size() < references) corners.resize(references);
    std::vector<uint8_t>& present = assembly.present;

    for (uint32_t instance = 0; instance < fetch.InstanceCount(); ++instance) {
        std::fill(slots.begin(), slots.end(), -1);
        shaded.clear();
        D3D9VertexInput in;
        D3D9VertexOutput out;
        auto shade = [&](uint32_t vertex) {
            fetch.Fetch(vertex, instance, in);
            out = D3D9VertexOutput{};
            shader->function(in, constants, out);
            if (assembly.screenPositions) {
                out.position = ScreenToClip(out.position, assembly.screen);
                if (assembly.white) out.varyings[0] = {1, 1, 1, 1};
            }
            return D3D9ClipVertex{out.position, out.varyings};
        };
        present.assign(references, 0);
        for (uint64_t i = 0; i < references; ++i) {
            const uint32_t n = numbers[i];
            if (n == NoVertex) continue;
            present[i] = 1;
            if (!table) {
                corners[i] = shade(n);
                continue;
            }
            int32_t& slot = slots[n - lowest];
            if (slot < 0) {
                slot = static_cast<int32_t>(shaded.size());
                shaded.push_back(shade(n));
            }
            corners[i] = shaded[static_cast<size_t>(slot)];
        }

        const uint32_t cull = state.renderStates[D3DRS_CULLMODE];
        auto triangle = [&](uint64_t a, uint64_t b, uint64_t c) {
            if (present[a] && present[b] && present[c])
                D3D9SetUpTriangle(corners[a], corners[b], corners[c], assembly.screen, cull, assembly.varyings,
                                  assembly.triangles);
        };
        auto point = [&](const D3D9ClipVertex& v) {
            double x, y;
            float z;
            if (!D3D9ToScreen(v, assembly.screen, x, y, z) || v.position.z < 0 || v.position.z > v.position.w)
                return;
            const auto px = static_cast<int64_t>(std::floor(x + 0.5)), py = static_cast<int64_t>(std::floor(y + 0.5));
            const D3D9ScreenMap& s = assembly.screen;
            if (px >= s.clipLeft && px < s.clipRight && py >= s.clipTop && py < s.clipBottom)
                assembly.points.push_back({static_cast<int32_t>(px), static_cast<int32_t>(py), z, v.varyings});
        };
        auto line = [&](uint64_t a, uint64_t b) {
            if (!present[a] || !present[b]) return;
            const D3D9ClipVertex &from = corners[a], &to = corners[b];
            double x0, y0, x1, y1;
            float z0, z1;
            if (!D3D9ToScreen(from, assembly.screen, x0, y0, z0) || !D3D9ToScreen(to, assembly.screen, x1, y1, z1))
                return;
            const auto steps = static_cast<int32_t>(
                std::min<double>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))), MaxLineSteps));
            // The last pixel is left to the next line, as line strips join.
            for (int32_t i = 0; i < std::max(steps, 1); ++i) {
                const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
                D3D9ClipVertex v;
                v.position = from.position + (to.position - from.position) * t;
                for (uint32_t k = 0; k < assembly.varyings; ++k)
                    v.varyings[k] = from.varyings[k] + (to.varyings[k] - from.varyings[k]) * t;
                point(v);
            }
        };
        const uint64_t primitives = call.primitiveCount;
        for (uint64_t p = 0; p < primitives; ++p) {
            switch (call.type) {
            case D3DPT_TRIANGLELIST:
                triangle(3 * p, 3 * p + 1, 3 * p + 2);
                break;
            case D3DPT_TRIANGLESTRIP:
                // Odd triangles of a strip swap two corners so every triangle keeps the strip's winding.
                if (p % 2 == 0)
                    triangle(p, p + 1, p + 2);
                else
                    triangle(p + 1, p, p + 2);
                break;
            case D3DPT_TRIANGLEFAN:
                triangle(0, p + 1, p + 2);
                break;
            case D3DPT_POINTLIST:
                if (present[p]) point(corners[p]);
                break;
            case D3DPT_LINELIST:
                line(2 * p, 2 * p + 1);
                break;
            case D3DPT_LINESTRIP:
                line(p, p + 1);
                break;
            default:
                break;
            }
        }
    }
}

bool D3D9Rasteriser::Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                          const void* userIndices) {
    const bool screenPositions = !state.vertexShader && HasScreenPositions(state.declaration);
    const D3D9VertexShaderEntry* vertexShader =
        screenPositions ? &PreTransformed
                        : D3D9FindVertexShader(state.vertexShader ? state.vertexShader->Implementation() : std::string());
    const D3D9PixelShaderEntry* pixelShader =
        D3D9FindPixelShader(state.pixelShader ? state.pixelShader->Implementation() : std::string());
    if (!vertexShader || !pixelShader) return false;
    const D3D9OutputMerger merger(state, state.renderTargets[0]);
    if (merger.IsEmpty()) return true;

    Assembly& assembly = *assembly_;
    assembly.Begin();
    const D3DVIEWPORT9& vp = state.viewport;
    assembly.screen = {static_cast<double>(vp.X), static_cast<double>(vp.Y),
                       static_cast<double>(std::max<DWORD>(vp.Width, 1)),
                       static_cast<double>(std::max<DWORD>(vp.Height, 1)),
                       vp.MinZ,
                       vp.MaxZ,
                       merger.ClipLeft(),
                       merger.ClipTop(),
                       merger.ClipRight(),
                       merger.ClipBottom()};
    assembly.varyings = std::min<uint32_t>(vertexShader->varyings, D3D9VaryingCount);
    assembly.shader = vertexShader;
    assembly.screenPositions = screenPositions;
    assembly.white = screenPositions && !HasColour(state.declaration);
    Assemble(call, state, userVertices, userIndices, assembly);
    if (assembly.triangles.empty() && assembly.points.empty()) return true;
    triangles_ += assembly.triangles.size();

    std::array<D3D9Sampler, D3D9PixelContext::SamplerCount> samplers;
    D3D9PixelContext context;
    for (size_t i = 0; i < samplers.size(); ++i) {
        samplers[i] = D3D9Sampler(state.textures[i], state.samplerStates[i].data());
        context.samplers[i] = &samplers[i];
    }
    context.constants = D3D9Registers(state.pixelConstants.data(), state.pixelConstants.size());
    const uint32_t varyingCount = assembly.varyings;
    const D3D9PixelShaderFunction shade = pixelShader->function;

    // Only the bands some primitive reaches are run.
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    int64_t candidatePixels = 0;
    for (const D3D9Triangle& t : assembly.triangles) {
        top = std::min(top, t.top);
        bottom = std::max(bottom, t.bottom);
        candidatePixels += int64_t{t.right - t.left} * (t.bottom - t.top);
    }
    for (const Point& p : assembly.points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y + 1);
    }
    const int32_t firstBand = top / BandRows, endBand = (bottom + BandRows - 1) / BandRows;
    const auto bands = static_cast<uint32_t>(endBand - firstBand);
    BinTriangles(assembly, firstBand, bands);
    assembly.bandPixels.assign(bands, 0);

    auto drawBand = [&](uint32_t job) {
        const int32_t rowTop = (firstBand + static_cast<int32_t>(job)) * BandRows, rowBottom = rowTop + BandRows;
        uint64_t count = 0;
        std::array<D3D9Vec4, D3D9VaryingCount> varyings{};
        D3D9PixelBatch batch(merger, context, pixelShader->lanes, varyingCount);
        for (uint32_t i = assembly.bandStart[job]; i < assembly.bandStart[job + 1]; ++i) {
            const D3D9Triangle& t = assembly.triangles[assembly.bandTriangles[i]];
            if (pixelShader->lanes) {
                batch.Begin(t);
                D3D9RasteriseRows(t, rowTop, rowBottom,
                                  [&](int32_t x, int32_t y, float w0, float w1, float w2) {
                                      const float z = w0 * t.z[0] + w1 * t.z[1] + w2 * t.z[2];
                                      if (!merger.TestDepthStencil(x, y, z)) return;
                                      batch.Add(x, y, z, w0, w1, w2);
                                      ++count;
                                  });
                batch.Flush();
                continue;
            }
            D3D9RasteriseRows(t, rowTop, rowBottom, [&](int32_t x, int32_t y, float w0, float w1, float w2) {
                const float z = w0 * t.z[0] + w1 * t.z[1] + w2 * t.z[2];
                if (!merger.TestDepthStencil(x, y, z)) return;
                const float w = 1.0f / (w0 * t.inverseW[0] + w1 * t.inverseW[1] + w2 * t.inverseW[2]);
                for (uint32_t k = 0; k < varyingCount; ++k)
                    varyings[k] = (t.varyings[0][k] * w0 + t.varyings[1][k] * w1 + t.varyings[2][k] * w2) * w;
                merger.Write(x, y, z, shade(context, varyings));
                ++count;
            });
        }
        for (const Point& p : assembly.points) {
            if (p.y < rowTop || p.y >= rowBottom || !merger.TestDepthStencil(p.x, p.y, p.z)) continue;
            merger.Write(p.x, p.y, p.z, shade(context, p.varyings));
            ++count;
        }
        assembly.bandPixels[job] = count;
    };
    if (candidatePixels < ParallelPixels)
        for (uint32_t job = 0; job < bands; ++job)
            drawBand(job);
    else
        Jobs().Run(bands, drawBand);
    for (uint64_t n : assembly.bandPixels)
        pixels_ += n;
    return true;
}

void D3D9Rasteriser::BinTriangles(Assembly& assembly, int32_t firstBand, uint32_t bands) {
    // Counted first, then placed: each band's list keeps the draw order.
    std::vector<uint32_t>& start = assembly.bandStart;
    start.assign(size_t{bands} + 1, 0);
    auto bandsOf = [&](const D3D9Triangle& t) {
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(t.top / BandRows - firstBand),
                                             static_cast<uint32_t>((t.bottom - 1) / BandRows - firstBand));
    };
    for (const D3D9Triangle& t : assembly.triangles) {
        const auto [first, last] = bandsOf(t);
        for (uint32_t b = first; b <= last; ++b)
            ++start[b + 1];
    }
    for (uint32_t b = 0; b < bands; ++b)
        start[b + 1] += start[b];
    assembly.bandTriangles.resize(start[bands]);
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < assembly.triangles.size(); ++i) {
        const auto [first, last] = bandsOf(assembly.triangles[i]);
        for (uint32_t b = first; b <= last; ++b)
            assembly.bandTriangles[next[b]++] = i;
    }
}

bool D3D9RasterisingAsked() {
    const char* value = std::getenv("QM_RASTERISE");
    return value && std::string(value) == "1";
}

unsigned D3D9RasterThreadsWanted() {
    const char* value = std::getenv("QM_RASTER_THREADS");
    if (!value) return 0;
    const long threads = std::strtol(value, nullptr, 10);
    return threads >= 1 && threads <= 64 ? static_cast<unsigned>(threads) : 0;
}
