// GAIMap: the fog-of-war test and the per-step fog pass.
#include "map/g_ai_map.h"
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_view.h"
#include "map/g_fog_worker_pool.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_marker_object.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <vector>

float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit) {
    GUnitServices* services = UnitServices();
    if (!services) return 0.0f;
    const GFogUnitView view = services->FogUnitView(unit);
    const float v = view.fogofWarView;
    const float ground = map.GetGroundLevel(unit.x, unit.y);
    const float radius = v + (unit.Elevation + unit.Hover - ground) * view.viewHeightBonus * v / 132.0f;
    return radius > 0.0f ? radius : 0.0f;
}

namespace {

void RevealList(const GAIMap& map, GFogofWarSection& section, const GMapCellList& list, bool creatures) {
    GUnitServices* services = creatures ? UnitServices() : nullptr;
    for (const GMapObjectBase* unit = list.head; unit; unit = unit->NextInCell) {
        std::array<float, 2> centre{unit->x, unit->y};
        if (services) centre = services->PositionEnd(*unit);
        section.RevealCircle(centre.data(), FogRevealRadius(map, *unit));
    }
}

bool HasUnits(const GMapCellPlayerLists& lists) {
    return lists.BIs.head || lists.buildings.head || lists.creatures.head;
}

} // namespace

void DrawReadableFogofWarWorker(const GAIMap& map, const std::vector<DrawReadableFogofWar_order>& orders,
                                uint32_t worker, uint32_t workers) {
    for (size_t k = worker; k < orders.size(); k += workers) {
        const DrawReadableFogofWar_order& order = orders[k];
        const GMapCellPlayerLists& lists = order.cell->players[order.player];
        RevealList(map, *order.section, lists.BIs, false);
        RevealList(map, *order.section, lists.buildings, false);
        RevealList(map, *order.section, lists.creatures, true);
    }
}

bool GAIMap::IsFogged(float x, float y) const {
    if (x < 0.0f || y < 0.0f) return true;
    const int64_t column = stx::saturate_cast<int32_t>(x) / 512, row = stx::saturate_cast<int32_t>(y) / 512;
    if (!(x == x) || !(y == y) || column >= blocksAcross_ || row >= blocksDown_) return true;
    const size_t index =
        size_t(row / FogSectionBlocks) * ((blocksAcross_ + FogSectionBlocks - 1) / FogSectionBlocks) +
        size_t(column / FogSectionBlocks);
    if (index >= fogSections_.size()) return true;
    const GFogofWarSection& section = *fogSections_[index];
    const int64_t fx = stx::saturate_cast<int32_t>(x * 0.0625f) - int64_t{section.blockX} * FogCellsPerBlock;
    const int64_t fy = stx::saturate_cast<int32_t>(y * 0.0625f) - int64_t{section.blockY} * FogCellsPerBlock;
    const uint64_t bit = uint64_t(fy) * section.RowStride() + uint64_t(fx);
    return ((section.bits[bit / 8] >> (bit % 8)) & 1) == 0;
}

void GAIMap::UpdateFogofWar() {
    GFogView& view = FogView();
    const int32_t local = view.LocalPlayer();
    std::vector<DrawReadableFogofWar_order>& orders = fogOrders_;
    orders.clear();
    for (const std::shared_ptr<GFogofWarSection>& pointer : fogSections_) {
        GFogofWarSection& section = *pointer;
        section.ClearBits();
        if (local < 0) continue;
        const uint32_t column0 = section.blockX > 3 ? section.blockX - 3 : 0;
        const uint32_t row0 = section.blockY > 3 ? section.blockY - 3 : 0;
        const uint32_t column1 = std::min(blocksAcross_, section.blockX + section.blocksAcross + 3);
        const uint32_t row1 = std::min(blocksDown_, section.blockY + section.blocksDown + 3);
        for (uint32_t player = 1; player < MapCellPlayerCount; ++player) {
            if (static_cast<int32_t>(player) != local && !view.SharesView(static_cast<int32_t>(player)))
                continue;
            for (uint32_t row = row0; row < row1; ++row)
                for (uint32_t column = column0; column < column1; ++column) {
                    GMapCell& cell = cells_[size_t{row} * blocksAcross_ + column];
                    if (HasUnits(cell.players[player])) orders.push_back({&section, &cell, player});
                }
        }
        for (uint32_t row = row0; row < row1; ++row)
            for (uint32_t column = column0; column < column1; ++column)
                for (GMapObjectBase* object = cells_[size_t{row} * blocksAcross_ + column].markers.head;
                     object; object = object->NextInCell) {
                    const GMarkerObject* marker = object->As<GMarkerObject>();
                    if (!marker || marker->Player != local) continue;
                    const float centre[2] = {marker->x, marker->y};
                    section.RevealCircle(centre, marker->View);
                }
        for (const GTimedRevealer& revealer : minimapMarks_.TimedRevealers()) {
            if (revealer.player != local) continue;
            const float centre[2] = {revealer.x, revealer.y};
            section.RevealCircle(centre, revealer.radius);
        }
    }
    minimapMarks_.CountDownTimedRevealers();

    if (orders.empty()) return;
    const uint32_t threads = FogPassThreads();
    if (threads == 1) return DrawReadableFogofWarWorker(*this, orders, 0, 1);
    if (!fogWorkers_ || fogWorkers_->ThreadCount() != threads) fogWorkers_ = SharedFogWorkerPool(threads);
    const uint32_t workers = fogWorkers_->ThreadCount();
    fogWorkers_->Run([this, &orders, workers](uint32_t worker) {
        DrawReadableFogofWarWorker(*this, orders, worker, workers);
    });
}
