// The path map's rebuild of a changed rectangle and its lift and teleporter registries.
#include "cpathmap.h"

#include "cell_line_stepper.h"
#include "cpath_lift.h"
#include "cpath_teleporter.h"
#include "path_workers.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t limit_side(int32_t cells) {
    return std::clamp(cells, 0, path_max_cells_per_side);
}

bool finite_lift(const cpath_lift& lift) {
    return std::isfinite(lift.a().x) && std::isfinite(lift.a().y) && std::isfinite(lift.b().x) &&
           std::isfinite(lift.b().y);
}

} // namespace

cpathmap::cpathmap(int32_t width, int32_t height, path_room_test roomTest)
    : width_(limit_side(width)), height_(limit_side(height)), blocksAcross_(width_ >> 4),
      blocksDown_(height_ >> 4), roomTest_(roomTest) {
    grids_.reserve(2);
    grids_.emplace_back(0, width_, height_, path_clearance_cap);
    grids_.emplace_back(1, width_, height_, 0);
    areas_ = std::make_unique<cpathmap_areas>(width_, height_, grids_.data(), roomTest_);
    portals_ = std::make_unique<cpathmap_portals>(width_, height_, grids_.data());
}

cpathmap::~cpathmap() = default;

template <class Visit> void cpathmap::for_each_lift_cell(const cpath_lift& lift, Visit&& visit) const {
    // The segment's cells from the first end to the second, both included; only those on the grid.
    const cell_line_stepper line(
        stx::saturate_cast<int32_t>(lift.a().x), stx::saturate_cast<int32_t>(lift.a().y),
        stx::saturate_cast<int32_t>(lift.b().x), stx::saturate_cast<int32_t>(lift.b().y), true);
    int64_t first, last;
    line.major_range(line.along_x() ? width_ : height_, first, last);
    for (int64_t i = first; i < last; ++i) {
        const cell_line_point p = line.point(i);
        if (static_cast<uint32_t>(p.x) < static_cast<uint32_t>(width_) &&
            static_cast<uint32_t>(p.y) < static_cast<uint32_t>(height_))
            visit(path_lift_cell_key(p.x, p.y));
    }
}

std::shared_ptr<cpath_lift> cpathmap::lift_at(int32_t x, int32_t y) const {
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
        return nullptr;
    const auto found = liftCells_.find(path_lift_cell_key(x, y));
    return found == liftCells_.end() ? nullptr : found->second.lock();
}

void cpathmap::remove_lifts(const std::set<uint32_t>& removals,
                            const std::map<uint32_t, uint64_t>& removalSerials) {
    // Only the removed lifts' own entries go; a cell another lift also serves is handed back to it.
    std::set<uint32_t> vacated;
    for (uint32_t owner : removals) {
        const auto bound = removalSerials.find(owner);
        const auto range = lifts_.equal_range(owner);
        for (auto it = range.first; it != range.second;) {
            if (bound != removalSerials.end() && it->second->serial() >= bound->second) {
                ++it; // made after the removal was queued
                continue;
            }
            const cpath_lift* removed = it->second.get();
            for_each_lift_cell(*removed, [&](uint32_t key) {
                const auto entry = liftCells_.find(key);
                if (entry == liftCells_.end()) return;
                const std::shared_ptr<cpath_lift> named = entry->second.lock();
                if (named && named.get() != removed) return;
                liftCells_.erase(entry);
                vacated.insert(key);
            });
            it = lifts_.erase(it);
        }
    }
    if (vacated.empty()) return;
    for (const auto& entry : lifts_) {
        const std::shared_ptr<cpath_lift>& lift = entry.second;
        for_each_lift_cell(*lift, [&](uint32_t key) {
            if (vacated.count(key) != 0) liftCells_[key] = lift;
        });
    }
}

void cpathmap::rebuild(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const path_lift_registry& additions,
                       const std::set<uint32_t>& removals,
                       const std::map<uint32_t, uint64_t>& removalSerials) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    // Removals go through even for an empty rectangle: otherwise a lift whose removal lands outside the
    // map would stay registered for good. Their portals expire with them until the blocks are rescanned.
    remove_lifts(removals, removalSerials);
    if (x1 <= x0 || y1 <= y0) return;
    for (const auto& entry : additions)
        if (entry.second) lifts_.insert(entry);

    for (cpathmap_grid& grid : grids_)
        grid.set_clip(x0, y0, x1, y1);
    for (const auto& [owner, lift] : lifts_) {
        if (!finite_lift(*lift)) continue;
        const auto [centre, radius] = lift_disc(lift->a(), lift->b());
        if (stx::saturate_cast<int32_t>(centre.x - radius) >= x0 &&
            stx::saturate_cast<int32_t>(centre.x + radius) <= x1 &&
            stx::saturate_cast<int32_t>(centre.y - radius) >= y0 &&
            stx::saturate_cast<int32_t>(centre.y + radius) <= y1)
            for (cpathmap_grid& grid : grids_)
                grid.fill_circle(centre, radius, path_clearance_cap);
    }
    // The border ring stays blocked even where a lift's disc reaches it: the label fill and the cell
    // search read the neighbours of open cells without bounds tests.
    for (cpathmap_grid& grid : grids_)
        grid.clear_border();
    // A change reaches the clearance of cells up to 4 away; the transform reads one ring more.
    constexpr int32_t margin = 5;
    for (cpathmap_grid& grid : grids_)
        grid.raise_passable(x0 - (margin - 1), y0 - (margin - 1), x1 + (margin - 1), y1 + (margin - 1));
    // Small rectangles (the usual footprint change) cost less than starting threads; the result does not
    // depend on the worker count, so they simply run on this thread.
    constexpr int64_t threadedCells = 64 * 64;
    const unsigned workers = static_cast<int64_t>(x1 - x0) * (y1 - y0) < threadedCells ? 1u : workerCount_;
    run_path_tasks(workers, grids_.size(), [&](size_t level) {
        grids_[level].compute_clearance(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    });
    for (const auto& [owner, teleporter] : teleporters_) {
        for (const path_cell& end : {teleporter->end_a(), teleporter->end_b()}) {
            // Ends on the border ring stay blocked, for the same reason as above.
            if (end.x <= 0 || end.y <= 0 || end.x >= width_ - 1 || end.y >= height_ - 1) continue;
            grids_[end.level].set(end.x, end.y, static_cast<uint8_t>(teleporter->clearance()));
        }
    }

    // The clearance of cells up to the transform's margin away may have changed, and with it the edge
    // portals of the blocks those cells border: rescan every block an edge of which lies in the margin.
    const int32_t bx0 = std::max(x0 - margin, 0) / path_block_cells,
                  by0 = std::max(y0 - margin, 0) / path_block_cells;
    const int32_t bx1 = (x1 + margin) / path_block_cells + 1, by1 = (y1 + margin) / path_block_cells + 1;
    portals_->build_portals(bx0, by0, bx1, by1, additions, workers);
    for (const auto& entry : additions) {
        const std::shared_ptr<cpath_lift>& lift = entry.second;
        if (!lift) continue;
        for_each_lift_cell(*lift, [&](uint32_t key) { liftCells_[key] = lift; });
    }
    portals_->link_blocks(bx0 - 1, by0 - 1, bx1, by1, workers);

    areas_->release_labels(x0 - margin, y0 - margin, x1 + margin, y1 + margin, workers);
    areas_->build_threaded(x0 - margin, y0 - margin, x1 + margin, y1 + margin, workers);
    areas_->build_links(lifts_, teleporters_, workers);
}

bool cpathmap::add_teleporter(uint32_t owner, const path_cell& endA, const path_cell& endB, uint32_t maskLow,
                              uint32_t maskHigh, int32_t timeValue) {
    auto onGrid = [&](const path_cell& end) {
        return static_cast<uint32_t>(end.x) < static_cast<uint32_t>(width_) &&
               static_cast<uint32_t>(end.y) < static_cast<uint32_t>(height_) &&
               static_cast<uint32_t>(end.level) < 2;
    };
    if (!onGrid(endA) || !onGrid(endB)) return false;
    auto teleporter = std::make_shared<cpath_teleporter>(owner, endA, endB, maskLow, maskHigh, timeValue);
    teleporters_.emplace(owner, teleporter);
    teleporterEnds_.emplace(path_teleporter_end_key(endA), teleporter_end{endB, teleporter});
    teleporterEnds_.emplace(path_teleporter_end_key(endB), teleporter_end{endA, teleporter});
    portals_->add_teleporter(teleporter);
    return true;
}

void cpathmap::remove_teleporter(uint32_t owner) {
    const auto range = teleporters_.equal_range(owner);
    for (auto it = range.first; it != range.second; ++it) {
        const cpath_teleporter& teleporter = *it->second;
        auto eraseLeadingTo = [&](const path_cell& end, const path_cell& other) {
            const auto entry = teleporterEnds_.find(path_teleporter_end_key(end));
            if (entry != teleporterEnds_.end() && entry->second.other == other) teleporterEnds_.erase(entry);
        };
        eraseLeadingTo(teleporter.end_a(), teleporter.end_b());
        eraseLeadingTo(teleporter.end_b(), teleporter.end_a());
    }
    teleporters_.erase(range.first, range.second);
}
