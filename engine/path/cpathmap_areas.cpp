// Area labelling: release, per-class relabelling, area links and the connectivity query.
#include "cpathmap_areas.h"

#include "cell_line_stepper.h"

#include "cpath_lift.h"
#include "cpath_teleporter.h"
#include "cpathmap_grid.h"
#include "path_workers.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <bitset>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <tuple>
#include <utility>
#include <vector>

namespace {

using label_bits = std::bitset<cpathmap_areas::label_limit + 1>;

void add_to_free_set(std::set<uint16_t>& freeSet, const label_bits& labels) {
    for (uint32_t label = 1; label <= cpathmap_areas::label_limit; ++label)
        if (labels.test(label)) freeSet.insert(freeSet.end(), static_cast<uint16_t>(label));
}

// The first cell from x on that is open for the class (wanted true) or closed (false); width if none.
// Long stretches of one kind are skipped 16 cells at a time.
int32_t find_cell(const uint8_t* cells, int32_t x, int32_t width, int32_t sizeClass, bool wanted) {
#if defined(__SSE2__)
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(sizeClass));
    for (; x + 16 <= width; x += 16) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
        uint32_t open =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(values, threshold), values)));
        if (!wanted) open = ~open & 0xffffu;
        if (open != 0) return x + __builtin_ctz(open);
    }
#endif
    while (x < width && (cells[x] >= sizeClass) != wanted)
        ++x;
    return x;
}

} // namespace

cpathmap_areas::cpathmap_areas(int32_t width, int32_t height, const cpathmap_grid* levelGrids,
                               path_room_test roomTest)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), levelGrids_(levelGrids), roomTest_(roomTest) {
    nextLabel_.fill(1);
    labelGrids_.reserve(2 * path_size_class_count);
    for (int i = 0; i < 2 * path_size_class_count; ++i)
        labelGrids_.emplace_back(width_, height_);
}

cpathmap_areas::clamped_rect cpathmap_areas::clamp(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    return {std::max(x0, 0), std::max(y0, 0), std::min(x1, width_), std::min(y1, height_)};
}

void cpathmap_areas::release_labels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned workerCount) {
    const clamped_rect r = clamp(x0, y0, x1, y1);
    if (r.empty()) return;
    run_path_tasks(workerCount, path_size_class_count,
                   [&](size_t task) { release_class(static_cast<int32_t>(task) + 1, r); });
}

template <class Visit> void cpathmap_areas::for_each_block_span(const clamped_rect& r, Visit&& visit) {
    // Visits, per macro block overlapping the rectangle, each row segment of the block inside it.
    for (int32_t by = r.y0 >> 4; by <= (r.y1 - 1) >> 4; ++by)
        for (int32_t bx = r.x0 >> 4; bx <= (r.x1 - 1) >> 4; ++bx)
            for (int32_t y = std::max(r.y0, by * 16); y < std::min(r.y1, by * 16 + 16); ++y)
                visit(bx, by, y, std::max(r.x0, bx * 16), std::min(r.x1, bx * 16 + 16));
}

void cpathmap_areas::release_class(int32_t sizeClass, const clamped_rect& r) {
    // Collect distinct labels first: neighbouring cells mostly share one, and the set is ordered.
    label_bits found;
    for (int32_t level = 0; level < 2; ++level) {
        const cpathmap_label_grid& labels = label_grid(level, sizeClass);
        // Blocks wholly inside the rectangle give the label of their summary, or are read as one array
        // of 256 labels.
        auto wholeBlock = [&](int32_t bx, int32_t by) {
            return bx * 16 >= r.x0 && bx * 16 + 16 <= r.x1 && by * 16 >= r.y0 && by * 16 + 16 <= r.y1;
        };
        for (int32_t by = r.y0 >> 4; by <= (r.y1 - 1) >> 4; ++by)
            for (int32_t bx = r.x0 >> 4; bx <= (r.x1 - 1) >> 4; ++bx) {
                if (!wholeBlock(bx, by)) continue;
                const int32_t summarised = labels.summarised_label(bx, by);
                if (summarised >= 0) {
                    found.set(static_cast<size_t>(summarised));
                    continue;
                }
                const uint16_t* block = labels.block(bx, by);
                if (!block) continue;
                uint16_t last = 0;
                for (int i = 0; i < 256; ++i)
                    if (block[i] != last) {
                        found.set(block[i]);
                        last = block[i];
                    }
            }
        for_each_block_span(r, [&](int32_t bx, int32_t by, int32_t y, int32_t x0, int32_t x1) {
            if (wholeBlock(bx, by)) return;
            const uint16_t* block = labels.block(bx, by);
            if (!block) {
                found.set(static_cast<size_t>(labels.summarised_label(bx, by)));
                return;
            }
            uint16_t last = 0;
            for (int32_t x = x0; x < x1; ++x) {
                const uint16_t label = block[(y & 15) * 16 + (x & 15)];
                if (label != last) {
                    found.set(label);
                    last = label;
                }
            }
        });
    }
    found.reset(0);
    add_to_free_set(freeLabels_[sizeClass - 1], found);
}

void cpathmap_areas::build_threaded(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned workerCount) {
    const clamped_rect r = clamp(x0, y0, x1, y1);
    if (r.empty()) return;
    run_path_tasks(workerCount, path_size_class_count,
                   [&](size_t task) { build_class(static_cast<int32_t>(task) + 1, r); });
}

void cpathmap_areas::build_class(int32_t sizeClass, const clamped_rect& r) {
    exhausted_[sizeClass - 1] = false;
    build_thread(sizeClass, 0, r);
    build_thread(sizeClass, 1, r);
}

void cpathmap_areas::build_thread(int32_t sizeClass, int32_t level, const clamped_rect& r) {
    cpathmap_label_grid& labels = labelGrids_[level * path_size_class_count + sizeClass - 1];
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == width_ && r.y1 == height_ && componentPass_) {
        label_whole_grid(sizeClass, level);
        labels.refresh_summaries();
        return;
    }
    const cpathmap_grid& grid = levelGrids_[level];
    const int32_t rectWidth = r.x1 - r.x0;
    std::vector<uint16_t> previous = take_labels(labels, r);
    // A grid closed to the class seeds no area: the labels are only cleared.
    const int32_t seedRowsEnd = grid.closed_to(sizeClass) ? r.y0 : r.y1;
    for (int32_t y = r.y0; y < seedRowsEnd; ++y) {
        int32_t x = r.x0;
        while (x < r.x1) {
            // A cell below the class cannot have been labelled by this pass, so test the cheap grid first.
            if (grid.get_unchecked(x, y) < sizeClass || labels.get(x, y) != 0) {
                ++x;
                continue;
            }
            const uint16_t label =
                new_label(sizeClass, previous[static_cast<size_t>(y - r.y0) * rectWidth + (x - r.x0)]);
            if (label == 0) { // every label is in use: the area stays unlabelled (no area)
                ++x;
                continue;
            }
            x = fill_area(labels, grid, sizeClass, x, y, label);
        }
    }
    labels.refresh_summaries();
}

std::vector<uint16_t> cpathmap_areas::take_labels(cpathmap_label_grid& labels, const clamped_rect& r) {
    // Row by row of the rectangle; cells of absent blocks are 0.
    const int32_t rectWidth = r.x1 - r.x0;
    std::vector<uint16_t> previous(static_cast<size_t>(rectWidth) * (r.y1 - r.y0));
    for_each_block_span(r, [&](int32_t bx, int32_t by, int32_t y, int32_t x0, int32_t x1) {
        uint16_t* block = labels.mutable_block(bx, by);
        if (!block) return;
        uint16_t* cells = block + (y & 15) * 16 + (x0 & 15);
        std::copy(cells, cells + (x1 - x0),
                  previous.data() + static_cast<size_t>(y - r.y0) * rectWidth + (x0 - r.x0));
        std::fill(cells, cells + (x1 - x0), uint16_t{0});
    });
    return previous;
}

void cpathmap_areas::label_whole_grid(int32_t sizeClass, int32_t level) {
    // Over the whole grid no cell lies outside the rectangle, so every fill covers exactly one component
    // of open cells and the seeds are the components' first cells in row-major order. Finding the
    // components as runs joined row to row gives the same labels at a fraction of the cost.
    cpathmap_label_grid& labels = labelGrids_[level * path_size_class_count + sizeClass - 1];
    const cpathmap_grid& grid = levelGrids_[level];
    struct cell_run {
        int32_t y, first, last;
    };
    std::vector<cell_run> runs;
    std::vector<uint32_t> parent;
    auto findRoot = [&](uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    size_t previousRowStart = 0, previousRowEnd = 0;
    // A grid closed to the class has no runs: its labels are only cleared.
    const int32_t scannedRows = grid.closed_to(sizeClass) ? 0 : height_;
    for (int32_t y = 0; y < scannedRows; ++y) {
        const uint8_t* cells = grid.cells() + static_cast<size_t>(y) * width_;
        const size_t rowStart = runs.size();
        size_t above = previousRowStart;
        for (int32_t x = 0; x < width_; ++x) {
            x = find_cell(cells, x, width_, sizeClass, true);
            if (x >= width_) break;
            const int32_t first = x;
            x = find_cell(cells, x, width_, sizeClass, false) - 1;
            const uint32_t self = static_cast<uint32_t>(runs.size());
            runs.push_back({y, first, x});
            parent.push_back(self);
            while (above < previousRowEnd && runs[above].last < first)
                ++above;
            for (size_t a = above; a < previousRowEnd && runs[a].first <= x; ++a) {
                const uint32_t ra = findRoot(static_cast<uint32_t>(a)), rb = findRoot(self);
                if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
            }
        }
        previousRowStart = rowStart;
        previousRowEnd = runs.size();
    }
    // A component's root is its first run, so the seeds' previous labels are those at the roots' first
    // cells. When the free labels and the counter cover every component, no choice rescans the grids
    // (which would see this grid's state), and the seeds' labels are read before the grid is cleared;
    // otherwise the whole grid is copied first, as a rectangle's rebuild does.
    std::vector<uint32_t> labelOfRoot(runs.size(), 0);
    size_t components = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        components += findRoot(static_cast<uint32_t>(i)) == i;
    const size_t spare = freeLabels_[sizeClass - 1].size() + (label_limit - nextLabel_[sizeClass - 1]);
    std::vector<uint16_t> previous;
    if (components <= spare) {
        for (size_t i = 0; i < runs.size(); ++i)
            if (parent[i] == i) labelOfRoot[i] = labels.get(runs[i].first, runs[i].y);
        labels.clear_all();
    } else {
        previous = take_labels(labels, {0, 0, width_, height_});
        for (size_t i = 0; i < runs.size(); ++i)
            if (parent[i] == i)
                labelOfRoot[i] = previous[static_cast<size_t>(runs[i].y) * width_ + runs[i].first];
    }
    std::vector<bool> chosen(runs.size(), false);
    for (size_t i = 0; i < runs.size(); ++i) {
        const uint32_t root = findRoot(static_cast<uint32_t>(i));
        const cell_run& run = runs[i];
        if (!chosen[root]) {
            chosen[root] = true;
            labelOfRoot[root] = new_label(sizeClass, static_cast<uint16_t>(labelOfRoot[root]));
        }
        if (labelOfRoot[root] != 0)
            labels.fill_span(run.y, run.first, run.last, static_cast<uint16_t>(labelOfRoot[root]));
        // Each finished row of blocks gives up the arrays of its uniform blocks at once, so the arrays
        // of a whole level never exist together.
        if (i + 1 == runs.size() || runs[i + 1].y >> 4 != run.y >> 4) labels.refresh_summaries();
    }
}

uint16_t cpathmap_areas::new_label(int32_t sizeClass, uint16_t previous) {
    std::set<uint16_t>& freeSet = freeLabels_[sizeClass - 1];
    if (previous != 0 && freeSet.erase(previous) != 0) return previous;
    auto takeSmallest = [&]() -> uint16_t {
        const uint16_t label = *freeSet.begin();
        freeSet.erase(freeSet.begin());
        return label;
    };
    if (!freeSet.empty()) return takeSmallest();
    uint32_t& next = nextLabel_[sizeClass - 1];
    if (next < label_limit) return static_cast<uint16_t>(next++);
    if (exhausted_[sizeClass - 1]) return 0;
    // The counter is spent: whatever no cell of either level carries is free again. Only this class's
    // worker touches these grids, so the rescan sees no concurrent writes.
    label_bits inUse;
    for (int32_t level = 0; level < 2; ++level) {
        const cpathmap_label_grid& labels = label_grid(level, sizeClass);
        for (int32_t by = 0; by < labels.blocks_down(); ++by)
            for (int32_t bx = 0; bx < labels.blocks_across(); ++bx)
                if (const uint16_t* block = labels.block(bx, by))
                    for (int i = 0; i < 256; ++i)
                        inUse.set(block[i]);
                else
                    inUse.set(static_cast<size_t>(labels.summarised_label(bx, by)));
    }
    inUse.set(0);
    add_to_free_set(freeSet, ~inUse);
    if (freeSet.empty()) {
        exhausted_[sizeClass - 1] = true;
        return 0;
    }
    return takeSmallest();
}

int32_t cpathmap_areas::fill_area(cpathmap_label_grid& labels, const cpathmap_grid& grid, int32_t sizeClass,
                                  int32_t seedX, int32_t seedY, uint16_t label) {
    // Bounds are tested here although the blocked border ring should stop every run: a ring cell opened
    // by mistake must not send the fill outside the grid.
    auto fillable = [&](int32_t x, int32_t y) {
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
            return false;
        return grid.get_unchecked(x, y) >= sizeClass && labels.get(x, y) != label;
    };
    struct pending_run {
        int32_t first, last, y;
    };
    std::vector<pending_run> pending;
    auto labelRun = [&](int32_t x, int32_t y) {
        int32_t first = x, last = x;
        while (fillable(first - 1, y))
            --first;
        while (fillable(last + 1, y))
            ++last;
        for (int32_t i = first; i <= last; ++i)
            labels.set(i, y, label);
        pending.push_back({first, last, y - 1});
        pending.push_back({first, last, y + 1});
        return last;
    };
    const int32_t firstRunEnd = labelRun(seedX, seedY);
    while (!pending.empty()) {
        const pending_run run = pending.back();
        pending.pop_back();
        for (int32_t x = run.first; x <= run.last; ++x)
            if (fillable(x, run.y)) x = labelRun(x, run.y) + 1;
    }
    return firstRunEnd + 1;
}

void cpathmap_areas::build_links(const path_lift_registry& lifts, const path_teleporter_registry& teleporters,
                                 unsigned workerCount) {
    // Each class reads its own labels and writes its own links only.
    run_path_tasks(workerCount, path_size_class_count, [&](size_t task) {
        build_class_links(static_cast<int32_t>(task) + 1, lifts, teleporters);
    });
}

void cpathmap_areas::build_class_links(int32_t sizeClass, const path_lift_registry& lifts,
                                       const path_teleporter_registry& teleporters) {
    area_link_graph& graph = linkGraphs_[sizeClass - 1];
    graph.clear();
    listedLinks_[sizeClass - 1].reset();
    // Lifts of one owner pass or fail together and leave together, so one of them per pair of areas
    // stands for all: a mesh with hundreds of ground edges must not multiply the chains.
    std::set<std::tuple<uint32_t, uint16_t, uint16_t>> joinedOwners;
    // Every cell of a lift's segment that is open on both levels joins the two areas there, as the
    // path search steps across at any such cell: a lift whose midpoint happens to be blocked still
    // joins the areas its other cells reach.
    for (const auto& [ownerKey, lift] : lifts) {
        const cell_line_stepper line(
            stx::saturate_cast<int32_t>(lift->a().x), stx::saturate_cast<int32_t>(lift->a().y),
            stx::saturate_cast<int32_t>(lift->b().x), stx::saturate_cast<int32_t>(lift->b().y), true);
        int64_t first, last;
        line.major_range(line.along_x() ? width_ : height_, first, last);
        for (int64_t i = first; i < last; ++i) {
            const cell_line_point p = line.point(i);
            const uint16_t ground = get_label(sizeClass, p.x, p.y, 0);
            const uint16_t surface = get_label(sizeClass, p.x, p.y, 1);
            if (ground == 0 || surface == 0 || ground == surface) continue;
            if (!joinedOwners.emplace(ownerKey, ground, surface).second) continue;
            graph.join(ground, surface, lift);
        }
    }
    for (const auto& [owner, teleporter] : teleporters) {
        const path_cell a = teleporter->end_a(), b = teleporter->end_b();
        const uint16_t labelA = get_label(sizeClass, a.x, a.y, a.level);
        const uint16_t labelB = get_label(sizeClass, b.x, b.y, b.level);
        if (labelA == 0 || labelB == 0 || labelA == labelB) continue;
        graph.join(labelA, labelB, teleporter);
    }
    graph.finish();
}

const cpathmap_areas::link_map& cpathmap_areas::links(int32_t sizeClass) const {
    const std::lock_guard<std::mutex> lock(listedLinksMutex_);
    std::unique_ptr<link_map>& listed = listedLinks_[sizeClass - 1];
    if (!listed) listed = std::make_unique<link_map>(linkGraphs_[sizeClass - 1].chains());
    return *listed;
}

uint16_t cpathmap_areas::get_label(int32_t sizeClass, int32_t x, int32_t y, int32_t level) const {
    if (sizeClass < 1 || sizeClass > path_size_class_count || level < 0 || level > 1) return 0;
    return label_grid(level, sizeClass).read(x, y);
}

bool cpathmap_areas::areas_connected(const path_cell& start, const path_cell& goal, uint8_t sizeClass,
                                     uint32_t maskLow, uint32_t maskHigh, int32_t flag) const {
    if (sizeClass < 1 || sizeClass > path_size_class_count || static_cast<uint32_t>(start.level) > 1 ||
        static_cast<uint32_t>(goal.level) > 1)
        return false;
    // Most cells lie in blocks of one area, whose summary gives the label or 0 without the block being
    // read. With the candidate labels a refusal is exact whichever they are (a 0 refuses as well), so
    // only an acceptance needs the cells' own labels.
    bool startExact, goalExact;
    const uint16_t from = label_grid(start.level, sizeClass).read_candidate(start.x, start.y, startExact);
    const uint16_t to = label_grid(goal.level, sizeClass).read_candidate(goal.x, goal.y, goalExact);
    if (from == 0 || to == 0) return false;
    if (from != to &&
        !linkGraphs_[sizeClass - 1].connected(from, to, owner_pass_test{maskLow, maskHigh, roomTest_, flag}))
        return false;
    return (startExact || get_label(sizeClass, start.x, start.y, start.level) != 0) &&
           (goalExact || get_label(sizeClass, goal.x, goal.y, goal.level) != 0);
}
