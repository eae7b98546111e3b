// GAIMap: the fog-of-war test and the per-step fog pass.
#include "map/g_ai_map.h"
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_view.h"
#include "map/g_fog_worker_pool.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "stx/number_cast.h"

// Works out how far a unit reveals the fog, tests single points against the fog bits, and runs the
// fog pass once per step. The bits are kept in square sections of blocks, one bit per fog cell,
// and the pass is split over a worker pool when more than one thread is set.
float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit) {
    GUnitServices* services = UnitServices();
    if (!services) return 0.0f;
    const GFogUnitView view = services->FogUnitView(unit);
    const float v = view.fogofWarView;
    const float ground = map.GetGroundLevel(unit.x, unit.y);
    // Height above ground widens the view: a view of 132, a bonus of 1 and 66 units of height give
    // 198. Below ground it shrinks, hence the floor of 0.
    const float radius = v + (unit.Elevation + unit.Hover - ground) * view.viewHeightBonus * v / 132.0f;
    return radius > 0.0f ? radius : 0.0f;
}

bool GAIMap::IsFogged(float x, float y) const {
    // Tested before dividing, since -100 / 512 truncates to block 0.
    if (x < 0.0f || y < 0.0f) return true;
    const int64_t column = stx::saturate_cast<int32_t>(x) / 512, row = stx::saturate_cast<int32_t>(y) / 512;
    if (!(x == x) || !(y == y) || column >= blocksAcross_ || row >= blocksDown_) return true;
    // Sections lie row by row, with a partly filled last one counted in each row.
    const size_t index =
        size_t(row / FogSectionBlocks) * ((blocksAcross_ + FogSectionBlocks - 1) / FogSectionBlocks) +
        size_t(column / FogSectionBlocks);
    if (index >= fogSections_.size()) return true;
    const GFogofWarSection& section = *fogSections_[index];
    const int64_t fx = stx::saturate_cast<int32_t>(x * 0.0625f) - int64_t{section.blockX} * FogCellsPerBlock;
    const int64_t fy = stx::saturate_cast<int32_t>(y * 0.0625f) - int64_t{section.blockY} * FogCellsPerBlock;
    // A set bit means revealed; bit 10 is bit 2 of byte 1.
    const uint64_t bit = uint64_t(fy) * section.RowStride() + uint64_t(fx);
    return ((section.bits[bit / 8] >> (bit % 8)) & 1) == 0;
}

void GAIMap::UpdateFogofWar() {
    GFogView& view = FogView();
    const int32_t local = view.LocalPlayer();
    uint32_t viewers = 0;
    // Bit n stands for player n: local player 2 sharing player 3's view gives 12. A negative local
    // player leaves the mask empty.
    for (uint32_t player = 1; player < MapCellPlayerCount && local >= 0; ++player)
        if (static_cast<int32_t>(player) == local || view.SharesView(static_cast<int32_t>(player)))
            viewers |= 1u << player;
    fogPass_.Start(*this, local, viewers);
    minimapMarks_.CountDownTimedRevealers();
    const uint32_t threads = FogPassThreads();
    if (threads == 1) return fogPass_.Work();
    // The pool is kept between steps and replaced only when the thread count changes.
    if (!fogWorkers_ || fogWorkers_->ThreadCount() != threads) fogWorkers_ = SharedFogWorkerPool(threads);
    // The calling thread is one of the pass's threads.
    fogWorkers_->Share([this] { fogPass_.Work(); }, threads - 1);
}
