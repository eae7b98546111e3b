// Area labels per size class and walk level, and the lifts and teleporters that join areas, so that
// reachability is answered before any path search runs.
#pragma once

#include "area_link_graph.h"
#include "cpath_portal_owner.h"
#include "cpathmap_label_grid.h"
#include "path_registries.h"
#include "path_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class cpathmap_grid;

// Labelling rules: two cells of one level share a label when a unit of the class walks between them
// through 4-connected cells open for the class. Labels of a class are unique over both levels (one
// pool per class). An area rebuilt without change keeps its label; a part split off takes the
// smallest free label. Each class is labelled by one worker, level 0 then level 1, so the labels do
// not depend on thread scheduling or on the worker count; the classes share nothing.
class cpathmap_areas {
public:
    static constexpr uint32_t label_limit = 65535;
    // One to three portal owners, in the order used from the from-area to the to-area.
    using chain = area_link_graph::chain;
    // Key (from-area << 16) | to-area; several chains may share a key.
    using link_map = area_link_graph::link_map;

    cpathmap_areas(int32_t width, int32_t height, const cpathmap_grid* levelGrids, path_room_test roomTest);

    // Puts every label found in the rectangle (any level, any class) into its class's free set.
    void release_labels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned workerCount = 1);
    // Relabels the rectangle; areas reached from inside it are relabelled across the whole level.
    void build_threaded(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned workerCount = 8);
    // Rebuilds the area links of all classes from the registries; classes are independent tasks.
    void build_links(const path_lift_registry& lifts, const path_teleporter_registry& teleporters,
                     unsigned workerCount = 1);

    uint16_t get_label(int32_t sizeClass, int32_t x, int32_t y, int32_t level) const;
    bool areas_connected(const path_cell& start, const path_cell& goal, uint8_t sizeClass, uint32_t maskLow,
                         uint32_t maskHigh, int32_t flag) const;

    // Every chain of up to three lifts or teleporters between two areas of the class. Listed on the first
    // call after a rebuild of the links (queries search the area graph instead), so it must not be
    // called while the links are rebuilt.
    const link_map& links(int32_t sizeClass) const;
    const cpathmap_label_grid& label_grid(int32_t level, int32_t sizeClass) const {
        return labelGrids_[level * path_size_class_count + sizeClass - 1];
    }
    const std::set<uint16_t>& free_labels(int32_t sizeClass) const { return freeLabels_[sizeClass - 1]; }
    uint32_t next_label(int32_t sizeClass) const { return nextLabel_[sizeClass - 1]; }
    path_room_test room_test() const { return roomTest_; }
    // Whole-grid rebuilds label by components instead of fills (same labels, faster); tests turn it off
    // to check the two against each other.
    void set_component_pass(bool enabled) { componentPass_ = enabled; }

private:
    struct clamped_rect {
        int32_t x0, y0, x1, y1;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    clamped_rect clamp(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    void release_class(int32_t sizeClass, const clamped_rect& r);
    void build_class(int32_t sizeClass, const clamped_rect& r);
    void build_thread(int32_t sizeClass, int32_t level, const clamped_rect& r);
    // Copies the rectangle's labels (row by row) and clears them in the grid.
    static std::vector<uint16_t> take_labels(cpathmap_label_grid& labels, const clamped_rect& r);
    void label_whole_grid(int32_t sizeClass, int32_t level);
    template <class Visit> static void for_each_block_span(const clamped_rect& r, Visit&& visit);
    uint16_t new_label(int32_t sizeClass, uint16_t previous);
    int32_t fill_area(cpathmap_label_grid& labels, const cpathmap_grid& grid, int32_t sizeClass,
                      int32_t seedX, int32_t seedY, uint16_t label);
    void build_class_links(int32_t sizeClass, const path_lift_registry& lifts,
                           const path_teleporter_registry& teleporters);

    int32_t width_;
    int32_t height_;
    const cpathmap_grid* levelGrids_;
    std::array<std::set<uint16_t>, path_size_class_count> freeLabels_;
    std::array<uint32_t, path_size_class_count> nextLabel_;
    // Set when a rescan found no free label, so one build does not rescan for every further area.
    std::array<bool, path_size_class_count> exhausted_{};
    std::vector<cpathmap_label_grid> labelGrids_;
    std::array<area_link_graph, path_size_class_count> linkGraphs_;
    // The listed chains per class, made on request from the graphs; null until then.
    mutable std::mutex listedLinksMutex_;
    mutable std::array<std::unique_ptr<link_map>, path_size_class_count> listedLinks_;
    path_room_test roomTest_;
    bool componentPass_ = true;
};
