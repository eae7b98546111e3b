// The software rasteriser behind the stand-in device: draws into the bound render target with the
// software shaders the bound shader files name.
//
// Design: a draw is held back with its state and what its pixels need. Draws are held together until
// something else needs the pixels (a draw that writes none of the surfaces the held draws write, samples one
// they write or writes one they sample; the device's copies, locks and present and its clears of part of a
// surface; a read of a written surface; a lock of a buffer a held draw reads). Then each held draw is read
// (indices, vertices through the vertex shader, clipping and set-up into screen triangles; draws from the
// application's memory are read at once, as that memory is only lent for the call), the draws in parallel;
// the rows are cut into bands of BandRows rows (SmallTargetBandRows where the first held draw's targets are
// small, so that they too are shared between the threads), each draw's triangles are filed in the bands they
// reach, and the bands are drawn on the worker threads (its own, or a job runner the application lends), each
// band walking the held draws in order and each draw's triangles in draw order, whichever targets each draw
// has. Where several draws are to be read, the reading jobs and the band jobs are handed out together, so
// that the bands start while the last draws are still read: a band job that reaches a draw nobody has started
// reading reads it itself, and waits for one that another thread is reading. A pixel belongs to one band and
// its value depends only on the draws before it, so the bytes written do not depend on the number of threads,
// nor on how many draws were held together. The remembered clears of the surfaces a draw writes are taken
// over when it is held, and whole clears made while draws are held are held too, in order; the bands write
// them, each band its own rows between the draws they come between, so that a full clear is spread over the
// workers like the draws. A draw whose vertex or pixel shader has no software function draws nothing and says
// so (the frame record counts it).
#pragma once

#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_pixel_rows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class D3D9JobRunner;
class D3D9Workers;

class D3D9_API D3D9Rasteriser : public D3D9DrawTarget {
public:
    static constexpr int32_t BandRows = 16;
    static constexpr int32_t SmallTargetBandRows = 4;
    static constexpr UINT SmallTargetRows = 256;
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
    void Flush() override;
    bool WritesPendingFills() const override { return true; }
    bool FillsInOrder(IDirect3DSurface9& surface, const d3d9pixels::PixelFill& fill) override;

    // Triangles set up and pixels shaded since the last ResetCounts (for benchmarks); the held draws
    // are drawn first.
    uint64_t Triangles() {
        Flush();
        return triangles_;
    }
    uint64_t Pixels() {
        Flush();
        return pixels_;
    }
    void ResetCounts();

private:
    struct Point;
    struct Assembly;
    struct HeldDraw;
    // A clear of a held target, written by the bands before the held draw numbered before (after the
    // last when there is none).
    struct HeldFill {
        IDirect3DSurface9* surface;
        d3d9pixels::PixelFill fill;
        size_t before;
    };
    // Most draws, and clears, held at once.
    static constexpr size_t MaxHeldDraws = 256;
    static constexpr size_t MaxHeldFills = 32;
    // Whether the draw writes a surface the held draws write (a target, or the depth surface a later pass
    // shares), samples none they write and writes none they sample: the surfaces each pixel reaches then
    // see their draws in order, whichever targets each draw has. A draw into wholly other surfaces starts
    // a set of its own, so that a target's draws are not split between two sets (its rows would be
    // fetched twice).
    bool JoinsHeld(const D3D9DeviceState& state) const;
    bool SampledByHeld(const IDirect3DSurface9* surface) const;
    void Hold(const D3D9DeviceState& state);
    // Tells the held targets whether they have draws held back for them (null: none).
    void MarkHeld(D3D9DrawTarget* holder);
    void ReleaseHeld();
    // Takes over the remembered clears of the surfaces a draw writes, or gives back those from the
    // numbered one on.
    void TakeFills(const D3D9DeviceState& state);
    void GiveFillsBack(size_t from);
    void FillBand(const HeldFill& fill, int32_t band) const;
    // Orders the flush's bands, [firstBand, firstBand + bands), dearest first by the pixels they drew the
    // last time a flush of as many draws into the same surfaces had the same bands (top to bottom when
    // none had); KeepBandPixels keeps this flush's for the next.
    void OrderBands(int32_t firstBand, uint32_t bands);
    void KeepBandPixels(int32_t firstBand);
    uint64_t DrawBand(const HeldDraw& draw, int32_t band) const;
    // Reads the draw unless another thread has started to (false then).
    bool TryRead(HeldDraw& draw);
    // Reads the draw, or waits until the thread reading it is done.
    void AwaitRead(HeldDraw& draw);
    // parallel: large draws are read in runs on the workers (not from inside a job).
    void Assemble(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                  const void* userIndices, Assembly& assembly, bool parallel);
    void AssembleHeld(HeldDraw& draw, bool parallel);
    D3D9JobRunner& Jobs() const;
    void BinTriangles(HeldDraw& draw) const;
    // The rows of a band for a held set whose first draw has this state.
    static int32_t BandRowsFor(const D3D9DeviceState& state);

    // The held draws are the first heldCount_; the rest keep their storage for later draws.
    std::vector<std::unique_ptr<HeldDraw>> held_;
    size_t heldCount_ = 0;
    // The targets and depth surfaces the held draws write, each once with a reference held.
    std::vector<IDirect3DSurface9*> heldSurfaces_;
    std::vector<HeldFill> heldFills_;
    int32_t bandRows_ = BandRows;
    std::vector<uint64_t> bandPixels_;
    // The order the band jobs are handed out in: the dearest first, so that none of them starts last.
    std::vector<uint32_t> bandOrder_;
    // The pixels each band of the last few flushes drew, by their surfaces and number of draws.
    struct BandHistory {
        // Compared only: no reference is held.
        std::vector<IDirect3DSurface9*> surfaces;
        size_t draws = 0;
        int32_t firstBand = 0;
        std::vector<uint64_t> pixels;
    };
    static constexpr size_t BandHistories = 16;
    std::vector<BandHistory> bandHistory_;
    size_t nextHistory_ = 0;
    std::vector<HeldDraw*> unread_;
    bool flushing_ = false;
    std::unique_ptr<D3D9Workers> workers_;
    D3D9JobRunner* runner_ = nullptr;
    uint64_t triangles_ = 0;
    uint64_t pixels_ = 0;
};

// Whether the environment asks every new device to draw (QM_RASTERISE=1; the game sets it unless it is
// already set), and the thread count QM_RASTER_THREADS gives (0 when unset: one per processor, at most 8).
D3D9_API bool D3D9RasterisingAsked();
D3D9_API unsigned D3D9RasterThreadsWanted();
