// The software rasteriser behind the stand-in device: draws into the bound render target with the
// software shaders the bound shader files name.
//
// Design: a draw is read once on the calling thread (indices, vertices through the vertex shader,
// clipping and set-up into screen triangles); then the target's rows are cut into bands of
// BandRows rows, each triangle is filed in the bands it reaches, and the bands are drawn on the
// worker threads (its own, or a job runner the application lends), each band walking its triangles
// in draw order. A pixel belongs to one band and its value depends only on its triangle, so the
// bytes written do not depend on the number of threads. A draw whose vertex or pixel shader has
// no software function draws nothing and says so (the frame record counts it).
#pragma once

#include "d3d9/d3d9_draw_target.h"

#include <cstdint>
#include <memory>

class D3D9JobRunner;
class D3D9Workers;

class D3D9_API D3D9Rasteriser : public D3D9DrawTarget {
public:
    static constexpr int32_t BandRows = 16;
    // More vertices than this in one draw are not drawn (no draw of the engine comes near).
    static constexpr uint64_t MaxDrawVertices = 1u << 24;

    explicit D3D9Rasteriser(unsigned threads = 1);
    ~D3D9Rasteriser() override;

    // Its own threads: threads counts the calling thread; 0 means one per processor, at most 8.
    void SetThreads(unsigned threads);
    // Jobs run on the runner (borrowed; it must outlive its use here) instead; null: on its own threads.
    void SetJobRunner(D3D9JobRunner* runner);
    unsigned Threads() const;

    bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
              const void* userIndices) override;
    void Presented(const IDirect3DSurface9& frontBuffer) override;

    // Triangles set up and pixels shaded since the last ResetCounts (for benchmarks).
    uint64_t Triangles() const { return triangles_; }
    uint64_t Pixels() const { return pixels_; }
    void ResetCounts();

private:
    struct Point;
    struct Assembly;
    void Assemble(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                  const void* userIndices, Assembly& assembly);
    D3D9JobRunner& Jobs() const;
    static void BinTriangles(Assembly& assembly, int32_t firstBand, uint32_t bands);

    std::unique_ptr<Assembly> assembly_;
    std::unique_ptr<D3D9Workers> workers_;
    D3D9JobRunner* runner_ = nullptr;
    uint64_t triangles_ = 0;
    uint64_t pixels_ = 0;
};

// Whether the environment asks every new device to draw (QM_RASTERISE=1; the game sets it unless it is
// already set), and the thread count QM_RASTER_THREADS gives (0 when unset: one per processor, at most 8).
D3D9_API bool D3D9RasterisingAsked();
D3D9_API unsigned D3D9RasterThreadsWanted();
