// The fog-of-war pass's items: the circles of each cell row, and each band's clear and reveal.
#include "map/g_fog_of_war_pass.h"

#include "map/g_ai_map.h"
#include "map/g_fog_of_war_section.h"
#include "map/g_timed_revealer.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_marker_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Cells around a section whose units and markers reveal into it.
constexpr uint32_t WindowMargin = 3;
// A section is whole cells high, so its bands cover it exactly.
static_assert(GFogPassWork::BandRows == FogCellsPerBlock);

bool Finite(const GFogCircle& circle) {
    return std::isfinite(circle.x) && std::isfinite(circle.y) && std::isfinite(circle.radius);
}

// Whether a circle may reach fog rows first to end - 1 (absolute): a circle sets bits only from
// row trunc((y - r) / 16) to row -trunc(-(y + r) / 16), so one whose y + r ends two rows above the
// first or whose y - r starts two rows below the last reaches none of them.
bool MayReach(float top, float bottom, int64_t first, int64_t end) {
    return bottom >= static_cast<float>(16 * first - 32) && top < static_cast<float>(16 * end + 32);
}

// Spins a little, then gives the processor up: the thread being waited for may need it.
void WaitBriefly(uint32_t spin) {
#if defined(__x86_64__) || defined(__i386__)
    if (spin < 64) return _mm_pause();
#endif
    std::this_thread::yield();
}

} // namespace

void GFogPassWork::Start(const GAIMap& map, int32_t localPlayer, uint32_t viewers) {
    map_ = &map;
    local_ = localPlayer;
    viewers_ = viewers;
    rows_.resize(map.BlocksDown());
    bands_.clear();
    revealers_.clear();
    next_.store(0, std::memory_order_relaxed);
    rowsDone_.store(0, std::memory_order_relaxed);
    for (const std::shared_ptr<GFogofWarSection>& pointer : map.FogSections()) {
        GFogofWarSection& section = *pointer;
        const Band window{&section,
                          0,
                          section.blockX > WindowMargin ? section.blockX - WindowMargin : 0,
                          std::min(map.BlocksAcross(), section.blockX + section.blocksAcross + WindowMargin),
                          section.blockY > WindowMargin ? section.blockY - WindowMargin : 0,
                          std::min(map.BlocksDown(), section.blockY + section.blocksDown + WindowMargin)};
        for (uint32_t row = 0; row < section.blocksDown * FogCellsPerBlock; row += BandRows) {
            bands_.push_back(window);
            bands_.back().firstRow = row;
        }
    }
    if (localPlayer < 0) return;
    for (const GTimedRevealer& revealer : map.MinimapMarks().TimedRevealers())
        if (revealer.player == localPlayer) revealers_.push_back({revealer.x, revealer.y, revealer.radius, 0});
}

void GFogPassWork::RunRow(uint32_t rowIndex) {
    Row& row = rows_[rowIndex];
    row.circles.clear();
    if (local_ < 0) return;
    const GAIMap& map = *map_;
    GUnitServices* services = UnitServices();
    auto add = [&](const GFogCircle& circle) {
        // A circle that is not finite reveals nothing.
        if (Finite(circle)) row.circles.push_back(circle);
    };
    const uint32_t across = map.BlocksAcross();
    // data(), not [], so a map of no columns (an empty map) reads nothing.
    const GMapCell* cells = map.Cells().data() + size_t{rowIndex} * across;
    for (uint32_t column = 0; column < across; ++column) {
        const GMapCell& cell = cells[column];
        for (uint32_t player = 1; player < MapCellPlayerCount; ++player) {
            if (!(viewers_ >> player & 1)) continue;
            const GMapCellPlayerLists& lists = cell.players[player];
            for (const GMapCellList* list : {&lists.BIs, &lists.buildings, &lists.creatures}) {
                const bool creatures = list == &lists.creatures;
                for (const GMapObjectBase* unit = list->head; unit; unit = unit->NextInCell) {
                    std::array<float, 2> centre{unit->x, unit->y};
                    if (creatures && services) centre = services->PositionEnd(*unit);
                    add({centre[0], centre[1], FogRevealRadius(map, *unit), column});
                }
            }
        }
        for (const GMapObjectBase* object = cell.markers.head; object; object = object->NextInCell) {
            const GMarkerObject* marker = object->As<GMarkerObject>();
            if (marker && marker->Player == local_) add({marker->x, marker->y, marker->View, column});
        }
    }
    if (row.circles.empty()) return;
    row.top = row.circles.front().y - row.circles.front().radius;
    row.bottom = row.circles.front().y + row.circles.front().radius;
    for (const GFogCircle& circle : row.circles) {
        row.top = std::min(row.top, circle.y - circle.radius);
        row.bottom = std::max(row.bottom, circle.y + circle.radius);
    }
}

void GFogPassWork::Reveal(const Band& band, const Row& row) const {
    GFogofWarSection& section = *band.section;
    const int64_t first = int64_t{section.blockY} * FogCellsPerBlock + band.firstRow, end = first + BandRows;
    if (row.circles.empty() || !MayReach(row.top, row.bottom, first, end)) return;
    auto circle = std::lower_bound(row.circles.begin(), row.circles.end(), band.cellColumn0,
                                   [](const GFogCircle& c, uint32_t column) { return c.column < column; });
    for (; circle != row.circles.end() && circle->column < band.cellColumn1; ++circle)
        if (MayReach(circle->y - circle->radius, circle->y + circle->radius, first, end))
            section.RevealCircleRows(&circle->x, circle->radius, band.firstRow, band.firstRow + BandRows);
}

void GFogPassWork::RunBand(uint32_t bandIndex) {
    const Band& band = bands_[bandIndex];
    GFogofWarSection& section = *band.section;
    std::memset(section.bits.data() + size_t{band.firstRow} * section.RowBytes(), 0,
                size_t{BandRows} * section.RowBytes());
    if (local_ < 0) return;
    for (uint32_t row = band.cellRow0; row < band.cellRow1; ++row)
        Reveal(band, rows_[row]);
    for (const GFogCircle& revealer : revealers_)
        section.RevealCircleRows(&revealer.x, revealer.radius, band.firstRow, band.firstRow + BandRows);
}

void GFogPassWork::Work() {
    const uint32_t rowCount = RowCount(), itemCount = rowCount + BandCount();
    for (uint32_t item = next_.fetch_add(1, std::memory_order_relaxed); item < itemCount;
         item = next_.fetch_add(1, std::memory_order_relaxed)) {
        if (item < rowCount) {
            RunRow(item);
            rowsDone_.fetch_add(1, std::memory_order_release);
            continue;
        }
        // Every row has been taken by a running thread by now; its circles are moments away.
        for (uint32_t spin = 0; rowsDone_.load(std::memory_order_acquire) < rowCount; ++spin)
            WaitBriefly(spin);
        RunBand(item - rowCount);
    }
}
