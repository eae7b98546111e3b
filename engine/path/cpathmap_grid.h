// The byte grid of one walk level of a path map: cell clearance values, shape fills, the clearance
// transform and the straight-line test.
#pragma once

#include "cell_line_stepper.h"
#include "path_types.h"
#include "stx/big_allocation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes a width x height image of 32-bit pixels (red in the low byte, then green, blue, alpha) as a
// bitmap file; the engine points it at the utility library's bitmap writer.
using path_bitmap_writer = std::function<void(const std::string& path, int32_t width, int32_t height,
                                              const std::vector<uint32_t>& pixels)>;

// A cell holds 0 when blocked, else 1 to 4: the Chebyshev distance to the nearest blocked cell, capped
// at 4. After every rebuild the outermost ring is 0, so readers of the eight neighbours of an open cell
// stay inside the grid. Owned by one thread at a time (the one running the path map), except that the
// main thread reads cells through get_shared while the step worker rebuilds: every write is therefore
// a relaxed atomic store, so such a read sees an old or a new value of the cell, never a torn one.
class cpathmap_grid {
public:
    cpathmap_grid(int32_t level, int32_t width, int32_t height, uint8_t initialValue);

    int32_t level() const { return level_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t blocks_across() const { return width_ / path_block_cells; }
    int32_t blocks_down() const { return height_ / path_block_cells; }
    int32_t cell_count() const { return width_ * height_; }

    uint8_t get(uint32_t x, uint32_t y) const {
        if (x >= static_cast<uint32_t>(width_) || y >= static_cast<uint32_t>(height_)) return 0;
        return cells_[static_cast<size_t>(y) * width_ + x];
    }
    // For callers that have tested the bounds themselves.
    uint8_t get_unchecked(int32_t x, int32_t y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
    // For readers on another thread than the one rebuilding (the view's placement and height queries).
    uint8_t get_shared(uint32_t x, uint32_t y) const {
        if (x >= static_cast<uint32_t>(width_) || y >= static_cast<uint32_t>(height_)) return 0;
        return std::atomic_ref<const uint8_t>(cells_[static_cast<size_t>(y) * width_ + x])
            .load(std::memory_order_relaxed);
    }
    void set(uint32_t x, uint32_t y, uint8_t value) {
        if (x >= static_cast<uint32_t>(width_) || y >= static_cast<uint32_t>(height_)) return;
        store(cells_[static_cast<size_t>(y) * width_ + x], value);
    }
    const uint8_t* cells() const { return cells_.data(); }

    // True while every cell holds the value the grid was made with: no other value was ever written.
    // The rebuild's scans (fills, border, clearance, edge portals, block regions, labels) then answer
    // without reading the cells, so the pages of a level nobody opens (level 1 of a map without walk
    // meshes) stay untouched even on a kernel that gives a read fault a page of its own.
    bool untouched() const { return untouched_; }
    // True when no cell is known, without reading any, to be open to the class.
    bool closed_to(int32_t sizeClass) const { return untouched_ && initialValue_ < sizeClass; }
    // Makes every reader read the cells from now on, as if the grid had been written (for comparisons).
    void forget_untouched() { untouched_ = false; }

    void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
    void set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int32_t clip_x0() const { return clipX0_; }
    int32_t clip_y0() const { return clipY0_; }
    int32_t clip_x1() const { return clipX1_; }
    int32_t clip_y1() const { return clipY1_; }
    void raise_passable(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void clear_border();
    void compute_clearance(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // Shape fills take points in cell units and write only inside the clip rectangle.
    void fill_triangle(path_point2 a, path_point2 b, path_point2 c, uint8_t value);
    void fill_quad(path_point2 a, path_point2 b, path_point2 c, path_point2 d);
    void fill_circle(path_point2 centre, float radius, uint8_t value);

    // True when a unit of the class cannot walk the straight line between the two cells; the end cells
    // themselves are not tested. Symmetric in its two ends.
    bool is_line_blocked(cell_line_point p0, cell_line_point p1, int32_t sizeClass) const;
    bool is_line_blocked(const path_cell& p0, const path_cell& p1, int32_t sizeClass) const {
        return is_line_blocked(cell_line_point{p0.x, p0.y}, cell_line_point{p1.x, p1.y}, sizeClass);
    }
    // Moves b along the line from b to c, every second cell, while a still sees it; true when b reached
    // c (b then stands on c). Only b's x and y change. Reads the grid only, so several threads may pull
    // corners on one unchanging grid at once.
    bool pull_corner(int32_t sizeClass, cell_line_point a, cell_line_point& b, cell_line_point c) const;

    // Grey image of the cell values (value x 0.25 per channel) written as "wavefront.bmp".
    std::vector<uint32_t> wavefront_pixels() const;
    void write_wavefront_bmp(const path_bitmap_writer& writer) const;

private:
    struct clamped_rect {
        int32_t x0, y0, x1, y1;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    clamped_rect clamp(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    void fill_polygon(const path_point2* points, int count, uint8_t value);
    void fill_row(int64_t y, int64_t left, int64_t right, uint8_t value);
    bool usable(int64_t x, int64_t y, int32_t sizeClass) const;
    bool walk_blocked(cell_line_point from, int64_t dx, int64_t dy, int32_t sizeClass) const;
    uint8_t* row(int32_t y) { return cells_.data() + static_cast<size_t>(y) * width_; }
    // A cell that already holds the value is not written: pages of a level nobody opened (level 1 of a
    // map without walk meshes) are then never touched, and cost no memory.
    void store(uint8_t& cell, uint8_t value) {
        std::atomic_ref<uint8_t> shared(cell);
        if (shared.load(std::memory_order_relaxed) != value) {
            shared.store(value, std::memory_order_relaxed);
            untouched_ = false;
        }
    }
    void store_span(uint8_t* cells, size_t count, uint8_t value) {
        if (untouched_ && value == initialValue_) return;
        for (size_t i = 0; i < count; ++i)
            store(cells[i], value);
    }

    int32_t level_;
    int32_t width_;
    int32_t height_;
    stx::big_vector<uint8_t> cells_;
    uint8_t initialValue_;
    bool untouched_ = true;
    int32_t clipX0_ = 0;
    int32_t clipY0_ = 0;
    int32_t clipX1_ = 0;
    int32_t clipY1_ = 0;
};
