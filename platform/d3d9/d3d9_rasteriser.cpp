// The software rasteriser: primitive assembly, vertex shading, and banded drawing of a draw call.
#include "d3d9/d3d9_rasteriser.h"

#include "d3d9/d3d9_covered_lanes.h"
#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_output_merger.h"
#include "d3d9/d3d9_pixel_batch.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9/d3d9_shader_functions.h"
#include "d3d9/d3d9_triangles.h"
#include "d3d9/d3d9_vertex_fetch.h"
#include "d3d9/d3d9_workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t NoVertex = D3D9NoVertex;
// Below this many candidate pixels a draw is not worth waking the workers for.
constexpr int64_t ParallelPixels = 8192;
// Vertices and triangle set-ups: below this many together a draw's are made on the calling thread,
// above it in runs of this many a job.
constexpr uint64_t ParallelVertices = 2048;
constexpr uint64_t VertexRun = 512;
// A held draw's reading: not started, under way on some thread, done.
enum ReadState : uint8_t { Unread, Reading, Read };
// The most shaded vertices held at once (instances are shaded in groups that fit).
constexpr uint64_t MaxShadedVertices = 1 << 16;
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

bool ReadsALockedBuffer(const D3D9DeviceState& state) {
    for (const D3D9StreamBinding& stream : state.streams)
        if (stream.buffer && stream.buffer->IsLocked()) return true;
    return state.indices && state.indices->IsLocked();
}

// The surfaces a draw writes: its targets and depth surface (null where none is bound).
std::array<IDirect3DSurface9*, D3D9DeviceState::RenderTargetCount + 1>
WrittenBy(const D3D9DeviceState& state) {
    std::array<IDirect3DSurface9*, D3D9DeviceState::RenderTargetCount + 1> surfaces{};
    std::copy(state.renderTargets.begin(), state.renderTargets.end(), surfaces.begin());
    surfaces.back() = state.depthStencil;
    return surfaces;
}

// Whether the state samples the texture of one of the surfaces.
template <class Surfaces> bool SamplesOneOf(const Surfaces& surfaces, const D3D9DeviceState& state) {
    for (const IDirect3DSurface9* surface : surfaces) {
        const IDirect3DBaseTexture9* container = surface ? surface->Container() : nullptr;
        if (container && std::find(state.textures.begin(), state.textures.end(), container) != state.textures.end())
            return true;
    }
    return false;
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
    // vertices shaded for each instance with each reference's place among them (slots: the place of
    // each vertex number, for dense numbers), the shaded vertices of a group of instances, and the
    // triangles each run of set-ups made.
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> unique;
    std::vector<int32_t> places;
    std::vector<int32_t> slots;
    std::vector<D3D9ClipVertex> shaded;
    std::vector<std::vector<D3D9Triangle>> runTriangles;

    void Begin() {
        triangles.clear();
        points.clear();
    }
};

// A draw held back: the call and its state, its primitives once read, and what its pixels need, with a
// reference held on each texture, buffer and declaration it reads. Its storage is kept for later draws.
struct D3D9Rasteriser::HeldDraw {
    D3D9DrawCall call{};
    D3D9DeviceState state;
    bool read = false;
    // During a flush: where its reading is (ReadState), and how much there is to read (references).
    std::atomic<uint8_t> readState{Unread};
    uint64_t readWork = 0;
    Assembly assembly;
    std::vector<IUnknown*> references;
    std::vector<IDirect3DBuffer9*> buffers;
    std::array<D3D9Sampler, D3D9PixelContext::SamplerCount> samplers;
    D3D9PixelContext context;
    std::optional<D3D9OutputMerger> merger;
    const D3D9PixelShaderEntry* pixelShader = nullptr;
    // The bands its primitives reach, [firstBand, firstBand + bands), and the triangles each meets in
    // draw order: band firstBand + b's are bandTriangles[bandStart[b] .. bandStart[b + 1]).
    int32_t firstBand = 0;
    uint32_t bands = 0;
    int64_t candidatePixels = 0;
    std::vector<uint32_t> bandStart;
    std::vector<uint32_t> bandTriangles;
};

D3D9Rasteriser::D3D9Rasteriser(unsigned threads) { SetThreads(threads); }

D3D9Rasteriser::~D3D9Rasteriser() { Flush(); }

void D3D9Rasteriser::SetThreads(unsigned threads) {
    Flush();
    runner_ = nullptr;
    workers_ = std::make_unique<D3D9Workers>(threads == 0 ? DefaultThreads() : threads);
}

void D3D9Rasteriser::SetJobRunner(D3D9JobRunner* runner) {
    Flush();
    runner_ = runner;
}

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
                              const void* userIndices, Assembly& assembly, bool parallel) {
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

    // The vertices shaded for each instance, and each reference's place among them (-1: no vertex).
    // Each vertex is shaded once per instance when the numbers are dense enough to index a table.
    uint32_t lowest = NoVertex, highest = 0;
    for (uint32_t n : numbers)
        if (n != NoVertex) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    if (lowest == NoVertex) return;
    const bool table = uint64_t{highest} - lowest < 2 * references + 1024;
    std::vector<uint32_t>& unique = assembly.unique;
    std::vector<int32_t>& places = assembly.places;
    unique.clear();
    places.assign(references, -1);
    std::vector<int32_t>& slots = assembly.slots;
    slots.assign(table ? highest - lowest + 1 : 0, -1);
    for (uint64_t i = 0; i < references; ++i) {
        const uint32_t n = numbers[i];
        if (n == NoVertex) continue;
        int32_t* slot = table ? &slots[n - lowest] : nullptr;
        if (slot && *slot >= 0) {
            places[i] = *slot;
            continue;
        }
        places[i] = static_cast<int32_t>(unique.size());
        if (slot) *slot = places[i];
        unique.push_back(n);
    }
    const auto perInstance = static_cast<uint32_t>(unique.size());

    auto shade = [&](uint32_t vertex, uint32_t instance) {
        D3D9VertexInput in;
        D3D9VertexOutput out{};
        fetch.Fetch(vertex, instance, in);
        shader->function(in, constants, out);
        if (assembly.screenPositions) {
            out.position = ScreenToClip(out.position, assembly.screen);
            if (assembly.white) out.varyings[0] = {1, 1, 1, 1};
        }
        return D3D9ClipVertex{out.position, out.varyings};
    };
    const uint32_t cull = state.renderStates[D3DRS_CULLMODE];
    const bool triangles =
        call.type == D3DPT_TRIANGLELIST || call.type == D3DPT_TRIANGLESTRIP || call.type == D3DPT_TRIANGLEFAN;
    const uint64_t primitives = call.primitiveCount;
    // The references of triangle p (odd triangles of a strip swap two corners so every triangle keeps
    // the strip's winding).
    auto corners = [&](uint64_t p) -> std::array<uint64_t, 3> {
        switch (call.type) {
        case D3DPT_TRIANGLESTRIP:
            return p % 2 == 0 ? std::array<uint64_t, 3>{p, p + 1, p + 2} : std::array<uint64_t, 3>{p + 1, p, p + 2};
        case D3DPT_TRIANGLEFAN:
            return {0, p + 1, p + 2};
        default:
            return {3 * p, 3 * p + 1, 3 * p + 2};
        }
    };

    // Instances are taken in groups whose shaded vertices stay within a bound; the vertices of a group,
    // then its triangles, are cut into runs of consecutive ones that the workers take in any order:
    // each run's triangles go to its own list and the lists are joined in order, so the triangles keep
    // the draw's order whatever the thread count.
    std::vector<D3D9ClipVertex>& shaded = assembly.shaded;
    const uint32_t instances = fetch.InstanceCount();
    const uint32_t group = std::max<uint32_t>(1, static_cast<uint32_t>(MaxShadedVertices / std::max(perInstance, 1u)));
    for (uint32_t first = 0; first < instances; first += group) {
        const uint32_t count = std::min(group, instances - first);
        const uint64_t vertices = uint64_t{count} * perInstance;
        shaded.resize(vertices);
        auto shadeRun = [&](uint64_t begin, uint64_t end) {
            for (uint64_t j = begin; j < end; ++j)
                shaded[j] = shade(unique[j % perInstance], first + static_cast<uint32_t>(j / perInstance));
        };
        auto corner = [&](uint32_t instance, uint64_t reference) -> const D3D9ClipVertex* {
            const int32_t place = places[reference];
            return place < 0 ? nullptr : &shaded[uint64_t{instance} * perInstance + static_cast<uint64_t>(place)];
        };
        auto setUpRun = [&](uint64_t begin, uint64_t end, std::vector<D3D9Triangle>& out) {
            for (uint64_t j = begin; j < end; ++j) {
                const auto instance = static_cast<uint32_t>(j / primitives);
                const std::array<uint64_t, 3> r = corners(j % primitives);
                const D3D9ClipVertex *a = corner(instance, r[0]), *b = corner(instance, r[1]),
                                     *c = corner(instance, r[2]);
                if (a && b && c) D3D9SetUpTriangle(*a, *b, *c, assembly.screen, cull, assembly.varyings, out);
            }
        };
        const uint64_t setUps = triangles ? uint64_t{count} * primitives : 0;
        if (!parallel || vertices + setUps < ParallelVertices) {
            shadeRun(0, vertices);
            if (triangles) setUpRun(0, setUps, assembly.triangles);
        } else {
            const auto shadeRuns = static_cast<uint32_t>((vertices + VertexRun - 1) / VertexRun);
            Jobs().Run(shadeRuns, [&](uint32_t run) {
                shadeRun(uint64_t{run} * VertexRun, std::min<uint64_t>(vertices, uint64_t{run + 1} * VertexRun));
            });
            const auto setUpRuns = static_cast<uint32_t>((setUps + VertexRun - 1) / VertexRun);
            if (assembly.runTriangles.size() < setUpRuns) assembly.runTriangles.resize(setUpRuns);
            if (setUpRuns > 0) Jobs().Run(setUpRuns, [&](uint32_t run) {
                std::vector<D3D9Triangle>& out = assembly.runTriangles[run];
                out.clear();
                setUpRun(uint64_t{run} * VertexRun, std::min<uint64_t>(setUps, uint64_t{run + 1} * VertexRun), out);
            });
            for (uint32_t run = 0; run < setUpRuns; ++run)
                assembly.triangles.insert(assembly.triangles.end(), assembly.runTriangles[run].begin(),
                                          assembly.runTriangles[run].end());
        }
        if (triangles) continue;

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
        auto line = [&](const D3D9ClipVertex* from, const D3D9ClipVertex* to) {
            if (!from || !to) return;
            double x0, y0, x1, y1;
            float z0, z1;
            if (!D3D9ToScreen(*from, assembly.screen, x0, y0, z0) || !D3D9ToScreen(*to, assembly.screen, x1, y1, z1))
                return;
            const auto steps = static_cast<int32_t>(
                std::min<double>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))), MaxLineSteps));
            // The last pixel is left to the next line, as line strips join.
            for (int32_t i = 0; i < std::max(steps, 1); ++i) {
                const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
                D3D9ClipVertex v;
                v.position = from->position + (to->position - from->position) * t;
                for (uint32_t k = 0; k < assembly.varyings; ++k)
                    v.varyings[k] = from->varyings[k] + (to->varyings[k] - from->varyings[k]) * t;
                point(v);
            }
        };
        for (uint32_t instance = 0; instance < count; ++instance)
            for (uint64_t p = 0; p < primitives; ++p) {
                switch (call.type) {
                case D3DPT_POINTLIST:
                    if (const D3D9ClipVertex* v = corner(instance, p)) point(*v);
                    break;
                case D3DPT_LINELIST:
                    line(corner(instance, 2 * p), corner(instance, 2 * p + 1));
                    break;
                case D3DPT_LINESTRIP:
                    line(corner(instance, p), corner(instance, p + 1));
                    break;
                default:
                    break;
                }
            }
    }
}

bool D3D9Rasteriser::JoinsHeld(const D3D9DeviceState& state) const {
    if (SamplesOneOf(heldSurfaces_, state)) return false;
    bool writesAHeldSurface = false;
    for (IDirect3DSurface9* surface : WrittenBy(state)) {
        if (SampledByHeld(surface)) return false;
        if (surface && std::find(heldSurfaces_.begin(), heldSurfaces_.end(), surface) != heldSurfaces_.end())
            writesAHeldSurface = true;
    }
    return writesAHeldSurface;
}

int32_t D3D9Rasteriser::BandRowsFor(const D3D9DeviceState& state) {
    UINT height = 0;
    for (const IDirect3DSurface9* surface : WrittenBy(state))
        if (surface) height = std::max(height, surface->Desc().Height);
    return height < SmallTargetRows ? SmallTargetBandRows : BandRows;
}

bool D3D9Rasteriser::SampledByHeld(const IDirect3DSurface9* surface) const {
    const IDirect3DBaseTexture9* container = surface ? surface->Container() : nullptr;
    if (!container) return false;
    for (size_t i = 0; i < heldCount_; ++i) {
        const auto& textures = held_[i]->state.textures;
        if (std::find(textures.begin(), textures.end(), container) != textures.end()) return true;
    }
    return false;
}

void D3D9Rasteriser::MarkHeld(D3D9DrawTarget* holder) {
    for (IDirect3DSurface9* surface : heldSurfaces_)
        if (surface) surface->SetHeldBy(holder);
}

void D3D9Rasteriser::Hold(const D3D9DeviceState& state) {
    HeldDraw& draw = *held_[heldCount_++];
    draw.references.clear();
    draw.buffers.clear();
    for (size_t i = 0; i < D3D9PixelContext::SamplerCount; ++i)
        if (state.textures[i]) draw.references.push_back(state.textures[i]);
    if (!draw.read) {
        // The buffers are read when the draw is; a lock of one draws the held draws first.
        for (const D3D9StreamBinding& stream : state.streams)
            if (stream.buffer) draw.buffers.push_back(stream.buffer);
        if (state.indices) draw.buffers.push_back(state.indices);
        if (state.declaration) draw.references.push_back(state.declaration);
    }
    for (IDirect3DBuffer9* buffer : draw.buffers) {
        buffer->SetHeldBy(this);
        draw.references.push_back(buffer);
    }
    for (IUnknown* object : draw.references)
        object->AddRef();
    for (IDirect3DSurface9* surface : WrittenBy(state))
        if (surface &&
            std::find(heldSurfaces_.begin(), heldSurfaces_.end(), surface) == heldSurfaces_.end()) {
            surface->AddRef();
            heldSurfaces_.push_back(surface);
        }
}

void D3D9Rasteriser::TakeFills(const D3D9DeviceState& state) {
    const auto surfaces = WrittenBy(state);
    // A draw that samples a surface it writes reads it on any band: its clear is written now.
    if (SamplesOneOf(surfaces, state)) return;
    // No held draw has touched a surface whose clear is still remembered: the clear may go before this draw.
    for (IDirect3DSurface9* surface : surfaces)
        if (d3d9pixels::PixelFill fill; surface && surface->TakePendingFill(fill))
            heldFills_.push_back({surface, fill, heldCount_});
}

bool D3D9Rasteriser::FillsInOrder(IDirect3DSurface9& surface, const d3d9pixels::PixelFill& fill) {
    if (heldCount_ == 0 || flushing_) return false;
    // A held draw sampling the surface reads it on any band: it must see the texels from before.
    if (SampledByHeld(&surface)) return false;
    if (std::find(heldSurfaces_.begin(), heldSurfaces_.end(), &surface) == heldSurfaces_.end()) {
        surface.FillWhole(fill);
        return true;
    }
    if (fill.keepsEveryBit) return true;
    if (heldFills_.size() == MaxHeldFills) return false;
    heldFills_.push_back({&surface, fill, heldCount_});
    return true;
}

void D3D9Rasteriser::GiveFillsBack(size_t from) {
    for (size_t i = from; i < heldFills_.size(); ++i)
        heldFills_[i].surface->FillWhole(heldFills_[i].fill);
    heldFills_.resize(from);
}

void D3D9Rasteriser::FillBand(const HeldFill& fill, int32_t band) const {
    const D3DSURFACE_DESC& desc = fill.surface->Desc();
    const int64_t top = int64_t{band} * bandRows_;
    if (top < 0 || top >= desc.Height) return;
    const auto rows = static_cast<UINT>(std::min<int64_t>(bandRows_, desc.Height - top));
    d3d9pixels::FillRect(fill.surface->PixelAt(0, static_cast<UINT>(top)), fill.surface->Pitch(), desc.Width, rows,
                         fill.fill);
}

void D3D9Rasteriser::ReleaseHeld() {
    const size_t count = heldCount_;
    heldCount_ = 0;
    for (size_t i = 0; i < count; ++i) {
        for (IUnknown* object : held_[i]->references)
            object->Release();
        held_[i]->references.clear();
        held_[i]->buffers.clear();
    }
    for (IDirect3DSurface9* surface : heldSurfaces_)
        surface->Release();
    heldSurfaces_.clear();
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
    if (heldCount_ > 0 && !JoinsHeld(state)) Flush();
    if (heldCount_ == 0) bandRows_ = BandRowsFor(state);
    if (held_.size() == heldCount_) held_.push_back(std::make_unique<HeldDraw>());
    HeldDraw& draw = *held_[heldCount_];
    // Before the merger takes the targets' pixels, which would write their clears here.
    const size_t fillsBefore = heldFills_.size();
    TakeFills(state);
    // A draw that draws nothing is not held.
    auto notHeld = [&] {
        GiveFillsBack(fillsBefore);
        MarkHeld(this);
        return true;
    };

    // The merger and samplers read the targets' and textures' pixels: not a reason to draw the held draws.
    MarkHeld(nullptr);
    draw.merger.emplace(state, state.renderTargets[0]);
    const D3D9OutputMerger& merger = *draw.merger;
    if (merger.IsEmpty()) return notHeld();
    Assembly& assembly = draw.assembly;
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
    // The application's memory is lent for the call only, and a buffer locked now is not read (an unlock
    // before the flush must not change that): such draws are read now.
    draw.read = call.call == D3D9Call::DrawPrimitiveUP || call.call == D3D9Call::DrawIndexedPrimitiveUP ||
                ReadsALockedBuffer(state);
    if (draw.read) {
        Assemble(call, state, userVertices, userIndices, assembly, Threads() > 1);
        if (assembly.triangles.empty() && assembly.points.empty()) return notHeld();
        BinTriangles(draw);
    }
    draw.call = call;
    draw.state = state;
    for (size_t i = 0; i < draw.samplers.size(); ++i) {
        draw.samplers[i] = D3D9Sampler(state.textures[i], state.samplerStates[i].data());
        draw.context.samplers[i] = &draw.samplers[i];
    }
    draw.context.constants = D3D9Registers(draw.state.pixelConstants.data(), draw.state.pixelConstants.size());
    draw.pixelShader = pixelShader;
    Hold(state);
    MarkHeld(this);
    if (heldCount_ == MaxHeldDraws) Flush();
    return true;
}

void D3D9Rasteriser::AssembleHeld(HeldDraw& draw, bool parallel) {
    Assemble(draw.call, draw.state, nullptr, nullptr, draw.assembly, parallel);
    BinTriangles(draw);
    draw.read = true;
}

bool D3D9Rasteriser::TryRead(HeldDraw& draw) {
    uint8_t expected = Unread;
    if (!draw.readState.compare_exchange_strong(expected, Reading, std::memory_order_acquire)) return false;
    AssembleHeld(draw, false);
    draw.readState.store(Read, std::memory_order_release);
    return true;
}

void D3D9Rasteriser::AwaitRead(HeldDraw& draw) {
    if (draw.readState.load(std::memory_order_acquire) == Read || TryRead(draw)) return;
    // Another thread is reading it, and reading waits for nothing.
    while (draw.readState.load(std::memory_order_acquire) != Read)
        std::this_thread::yield();
}

void D3D9Rasteriser::Flush() {
    if (heldCount_ == 0 || flushing_) return;
    flushing_ = true;
    // The workers read and write the targets from here on; nothing may ask for a flush meanwhile.
    MarkHeld(nullptr);
    unread_.clear();
    uint64_t readWork = 0;
    for (size_t i = 0; i < heldCount_; ++i) {
        HeldDraw& draw = *held_[i];
        for (IDirect3DBuffer9* buffer : draw.buffers)
            buffer->SetHeldBy(nullptr);
        draw.readState.store(draw.read ? Read : Unread, std::memory_order_relaxed);
        if (draw.read) continue;
        draw.readWork = D3D9VertexReferences(draw.call.type, draw.call.primitiveCount) *
                        D3D9InstanceCount(draw.call, draw.state);
        readWork += draw.readWork;
        unread_.push_back(&draw);
    }
    // The dearest draws are read first, so that none of them starts last.
    std::stable_sort(unread_.begin(), unread_.end(),
                     [](const HeldDraw* a, const HeldDraw* b) { return a->readWork > b->readWork; });
    const bool parallel = Threads() > 1;
    // Several draws worth the workers are read beside the bands; a lone draw is cut into runs first.
    const bool readBesideBands = parallel && unread_.size() > 1 && readWork >= ParallelVertices;
    if (!readBesideBands) {
        if (parallel && unread_.size() > 1)
            Jobs().Run(static_cast<uint32_t>(unread_.size()), [&](uint32_t i) { TryRead(*unread_[i]); });
        else
            for (HeldDraw* draw : unread_) {
                AssembleHeld(*draw, parallel);
                draw->readState.store(Read, std::memory_order_relaxed);
            }
    }

    // The bands a draw not read yet may reach are those of its clip rectangle.
    int32_t firstBand = INT32_MAX, endBand = INT32_MIN;
    int64_t candidatePixels = 0;
    for (size_t i = 0; i < heldCount_; ++i) {
        const HeldDraw& draw = *held_[i];
        int32_t first = draw.firstBand, end = draw.firstBand + static_cast<int32_t>(draw.bands);
        if (draw.readState.load(std::memory_order_relaxed) == Read) {
            candidatePixels += draw.candidatePixels;
        } else {
            first = draw.assembly.screen.clipTop / bandRows_;
            end = (draw.assembly.screen.clipBottom + bandRows_ - 1) / bandRows_;
        }
        if (end <= first) continue;
        firstBand = std::min(firstBand, first);
        endBand = std::max(endBand, end);
    }
    for (const HeldFill& fill : heldFills_) {
        const D3DSURFACE_DESC& desc = fill.surface->Desc();
        firstBand = std::min(firstBand, 0);
        endBand = std::max(endBand, static_cast<int32_t>((desc.Height + bandRows_ - 1) / bandRows_));
        candidatePixels += int64_t{desc.Width} * desc.Height;
    }
    const auto bands = endBand > firstBand ? static_cast<uint32_t>(endBand - firstBand) : 0u;
    bandPixels_.assign(bands, 0);
    auto drawBand = [&](uint32_t job) {
        const int32_t band = firstBand + static_cast<int32_t>(job);
        size_t fill = 0;
        auto fillsBefore = [&](size_t draw) {
            for (; fill < heldFills_.size() && heldFills_[fill].before <= draw; ++fill)
                FillBand(heldFills_[fill], band);
        };
        uint64_t count = 0;
        for (size_t i = 0; i < heldCount_; ++i) {
            fillsBefore(i);
            if (readBesideBands) AwaitRead(*held_[i]);
            count += DrawBand(*held_[i], band);
        }
        fillsBefore(heldCount_);
        bandPixels_[job] = count;
    };
    if (!readBesideBands && (candidatePixels < ParallelPixels || !parallel)) {
        for (uint32_t job = 0; job < bands; ++job)
            drawBand(job);
    } else {
        OrderBands(firstBand, bands);
        const auto reads = static_cast<uint32_t>(readBesideBands ? unread_.size() : 0);
        Jobs().Run(reads + bands, [&](uint32_t job) {
            if (job < reads)
                TryRead(*unread_[job]);
            else
                drawBand(bandOrder_[job - reads]);
        });
        KeepBandPixels(firstBand);
    }
    for (size_t i = 0; i < heldCount_; ++i)
        triangles_ += held_[i]->assembly.triangles.size();
    for (uint64_t n : bandPixels_)
        pixels_ += n;
    heldFills_.clear();
    ReleaseHeld();
    flushing_ = false;
}

void D3D9Rasteriser::OrderBands(int32_t firstBand, uint32_t bands) {
    bandOrder_.resize(bands);
    for (uint32_t b = 0; b < bands; ++b)
        bandOrder_[b] = b;
    for (const BandHistory& history : bandHistory_) {
        if (history.surfaces != heldSurfaces_ || history.draws != heldCount_ ||
            history.firstBand != firstBand || history.pixels.size() != bands)
            continue;
        std::stable_sort(bandOrder_.begin(), bandOrder_.end(),
                         [&](uint32_t a, uint32_t b) { return history.pixels[a] > history.pixels[b]; });
        return;
    }
}

void D3D9Rasteriser::KeepBandPixels(int32_t firstBand) {
    BandHistory* kept = nullptr;
    for (BandHistory& history : bandHistory_)
        if (history.surfaces == heldSurfaces_ && history.draws == heldCount_) kept = &history;
    if (!kept) {
        if (bandHistory_.size() < BandHistories) bandHistory_.emplace_back();
        kept = &bandHistory_[nextHistory_];
        nextHistory_ = (nextHistory_ + 1) % BandHistories;
    }
    kept->surfaces = heldSurfaces_;
    kept->draws = heldCount_;
    kept->firstBand = firstBand;
    kept->pixels = bandPixels_;
}

uint64_t D3D9Rasteriser::DrawBand(const HeldDraw& draw, int32_t band) const {
    if (band < draw.firstBand || band >= draw.firstBand + static_cast<int32_t>(draw.bands)) return 0;
    const auto job = static_cast<uint32_t>(band - draw.firstBand);
    const int32_t rowTop = band * bandRows_, rowBottom = rowTop + bandRows_;
    const D3D9OutputMerger& merger = *draw.merger;
    const D3D9PixelContext& context = draw.context;
    const uint32_t varyingCount = draw.assembly.varyings;
    uint64_t count = 0;
    const uint32_t first = draw.bandStart[job], end = draw.bandStart[job + 1];
    auto triangle = [&](uint32_t i) -> const D3D9Triangle& { return draw.assembly.triangles[draw.bandTriangles[i]]; };
    if (draw.pixelShader->lanes) {
        // Four pixels at a time, in a loop made for the draw's kind of depth test.
        D3D9PixelBatch batch(merger, context, *draw.pixelShader, varyingCount);
        D3D9WithDepthKind(merger.DepthKind(), [&](auto kind) {
            for (uint32_t i = first; i < end; ++i)
                count += D3D9ShadeCoveredRows<decltype(kind)::value>(triangle(i), rowTop, rowBottom, merger, batch);
        });
    } else {
        const D3D9PixelShaderFunction shade = draw.pixelShader->function;
        std::array<D3D9Vec4, D3D9VaryingCount> varyings{};
        for (uint32_t i = first; i < end; ++i) {
            const D3D9Triangle& t = triangle(i);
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
    }
    const D3D9PixelShaderFunction shade = draw.pixelShader->function;
    for (const Point& p : draw.assembly.points) {
        if (p.y < rowTop || p.y >= rowBottom || !merger.TestDepthStencil(p.x, p.y, p.z)) continue;
        merger.Write(p.x, p.y, p.z, shade(context, p.varyings));
        ++count;
    }
    return count;
}

void D3D9Rasteriser::BinTriangles(HeldDraw& draw) const {
    // Only the bands some primitive reaches are run.
    const std::vector<D3D9Triangle>& triangles = draw.assembly.triangles;
    const std::vector<Point>& points = draw.assembly.points;
    draw.candidatePixels = 0;
    draw.firstBand = 0;
    draw.bands = 0;
    if (triangles.empty() && points.empty()) return;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const D3D9Triangle& t : triangles) {
        top = std::min(top, t.top);
        bottom = std::max(bottom, t.bottom);
        draw.candidatePixels += int64_t{t.right - t.left} * (t.bottom - t.top);
    }
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y + 1);
    }
    draw.candidatePixels += static_cast<int64_t>(points.size());
    const int32_t firstBand = top / bandRows_;
    const auto bands = static_cast<uint32_t>((bottom + bandRows_ - 1) / bandRows_ - firstBand);
    draw.firstBand = firstBand;
    draw.bands = bands;
    // Counted first, then placed: each band's list keeps the draw order.
    std::vector<uint32_t>& start = draw.bandStart;
    start.assign(size_t{bands} + 1, 0);
    auto bandsOf = [&](const D3D9Triangle& t) {
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(t.top / bandRows_ - firstBand),
                                             static_cast<uint32_t>((t.bottom - 1) / bandRows_ - firstBand));
    };
    for (const D3D9Triangle& t : triangles) {
        const auto [first, last] = bandsOf(t);
        for (uint32_t b = first; b <= last; ++b)
            ++start[b + 1];
    }
    for (uint32_t b = 0; b < bands; ++b)
        start[b + 1] += start[b];
    draw.bandTriangles.resize(start[bands]);
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < triangles.size(); ++i) {
        const auto [first, last] = bandsOf(triangles[i]);
        for (uint32_t b = first; b <= last; ++b)
            draw.bandTriangles[next[b]++] = i;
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
