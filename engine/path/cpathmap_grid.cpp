// The path grid of one walk level: fills, clearance transform, line test and the wavefront image.
#include "cpathmap_grid.h"

#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int32_t trunc_to_int(float value) {
    return stx::saturate_cast<int32_t>(value);
}

bool all_zero(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        any |= word;
    }
    for (; i < count; ++i)
        any |= bytes[i];
    return any == 0;
}

// The transform's one rule: a neighbour greater than c becomes min(c + 1, 4). Atomic: see the class.
inline void lower_towards(uint8_t& neighbour, uint8_t c, uint8_t n) {
    if (neighbour > c) std::atomic_ref<uint8_t>(neighbour).store(n, std::memory_order_relaxed);
}

inline uint8_t next_value(uint8_t c) {
    return static_cast<uint8_t>(c < path_clearance_cap ? c + 1 : path_clearance_cap);
}

// Lowers cell x + step towards cell x for x from `from` while x != `to`, in that order: each cell is
// lowered by its predecessor's final value, carried along instead of read back.
void scan_row(uint8_t* cells, int32_t from, int32_t to, int32_t step) {
    if (from == to) return;
    uint8_t c = cells[from];
    for (int32_t x = from; x != to; x += step) {
        uint8_t& neighbour = cells[x + step];
        uint8_t n = neighbour;
        if (n > c) {
            n = next_value(c);
            std::atomic_ref<uint8_t>(neighbour).store(n, std::memory_order_relaxed);
        }
        c = n;
    }
}

// target[i] lowered towards source[i] for every i, by the rule above. The rule gives the same result in
// whichever order one cell is lowered towards several values, so the lowerings a row pass makes in a
// neighbour row can be made together, once the row's own values are final.
// The walk of a line from a cell on the grid, by a pointer to cell (k, quotient): true when a cell of
// the line (its first excepted) or both corner cells beside a diagonal step are below the class. The
// minor offset of step k is trunc(minor * k / steps), kept as quotient and remainder, so no step divides.
inline bool walk_cells(const uint8_t* cell, int64_t majorStride, int64_t minorStride, int64_t steps,
                       int64_t minorSize, int32_t need) {
    int64_t remainder = 0;
    for (int64_t k = 0; k < steps; ++k, cell += majorStride) {
        if (k > 0 && *cell < need) return true;
        remainder += minorSize;
        if (remainder >= steps) {
            if (cell[minorStride] < need && cell[majorStride] < need) return true;
            remainder -= steps;
            cell += minorStride;
        }
    }
    return false;
}

// Both walks of a line at once, from a pointer to its first end. The walk from the far end, mirrored,
// has the minor offset ceil(minor * k / steps) where the walk from the near end has the floor: the two
// read the same cell where the division is exact and neighbouring cells elsewhere, so together they read
// a band of one or two cells per step. Off the exact diagonal, either cell beside a diagonal step of
// either walk that the band does not hold has its partner in the band, so the band alone decides; on the
// exact diagonal both walks are one walk, corners and all.
inline bool walk_band(const uint8_t* cell, int64_t majorStride, int64_t minorStride, int64_t steps,
                      int64_t minorSize, int32_t need) {
    if (minorSize == steps) return walk_cells(cell, majorStride, minorStride, steps, minorSize, need);
    int64_t remainder = 0; // of the near walk's offset; the far walk's is one further when not 0
    for (int64_t k = 1; k < steps; ++k) {
        cell += majorStride;
        remainder += minorSize;
        if (remainder >= steps) {
            remainder -= steps;
            cell += minorStride;
        }
        if (*cell < need || (remainder != 0 && cell[minorStride] < need)) return true;
    }
    return false;
}

void lower_row(uint8_t* target, const uint8_t* source, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), cap = _mm_set1_epi8(static_cast<char>(path_clearance_cap));
    for (; i + 16 <= count; i += 16) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i keep = _mm_cmpeq_epi8(_mm_max_epu8(n, c), c); // n <= c
        const __m128i lowered = _mm_min_epu8(_mm_adds_epu8(c, one), cap);
        const __m128i result = _mm_or_si128(_mm_and_si128(keep, n), _mm_andnot_si128(keep, lowered));
        uint32_t changed = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(result, n))) & 0xffffu;
        if (changed == 0) continue;
        alignas(16) uint8_t values[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), result);
        // Only the cells that change are written, one by one: see the class on readers of other threads.
        for (; changed != 0; changed &= changed - 1) {
            const int bit = __builtin_ctz(changed);
            std::atomic_ref<uint8_t>(target[i + bit]).store(values[bit], std::memory_order_relaxed);
        }
    }
#endif
    for (; i < count; ++i)
        lower_towards(target[i], source[i], next_value(source[i]));
}

} // namespace

cpathmap_grid::cpathmap_grid(int32_t level, int32_t width, int32_t height, uint8_t initialValue)
    : level_(level), width_(std::max(width, 0)), height_(std::max(height, 0)),
      cells_(static_cast<size_t>(width_) * height_), initialValue_(initialValue) {
    // The cells start at zero without being written: a blocked level costs no memory until it is used.
    if (initialValue != 0) std::fill(cells_.begin(), cells_.end(), initialValue);
}

cpathmap_grid::clamped_rect cpathmap_grid::clamp(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    return {std::max(x0, 0), std::max(y0, 0), std::min(x1, width_), std::min(y1, height_)};
}

void cpathmap_grid::fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
    const clamped_rect r = clamp(x0, y0, x1, y1);
    if (r.empty()) return;
    for (int32_t y = r.y0; y < r.y1; ++y)
        store_span(row(y) + r.x0, static_cast<size_t>(r.x1 - r.x0), value);
}

void cpathmap_grid::set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    clipX0_ = x0;
    clipY0_ = y0;
    clipX1_ = x1;
    clipY1_ = y1;
}

void cpathmap_grid::raise_passable(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const clamped_rect r = clamp(x0, y0, x1, y1);
    // Only non-zero cells change.
    if (r.empty() || (untouched_ && initialValue_ == 0)) return;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint8_t* cells = row(y);
        for (int32_t x = r.x0; x < r.x1; ++x)
            if (cells[x] != 0) store(cells[x], path_clearance_cap);
    }
}

void cpathmap_grid::clear_border() {
    if (width_ == 0 || height_ == 0 || (untouched_ && initialValue_ == 0)) return;
    store_span(row(0), static_cast<size_t>(width_), 0);
    store_span(row(height_ - 1), static_cast<size_t>(width_), 0);
    for (int32_t y = 0; y < height_; ++y) {
        store(row(y)[0], 0);
        store(row(y)[width_ - 1], 0);
    }
}

void cpathmap_grid::compute_clearance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const clamped_rect r = clamp(x0, y0, x1, y1);
    // A cell only lowers a neighbour greater than itself: cells all alike change nothing.
    if (r.empty() || untouched_) return;
    // Rows where the visited cells and the neighbour row are all 0 change nothing: a 0 cell only
    // lowers non-zero neighbours. Skipping them keeps mostly empty walk-mesh levels cheap.
    const int32_t spanStart = std::max(r.x0 - 1, 0);
    const size_t spanLength = static_cast<size_t>(std::min(r.x1 + 1, width_) - spanStart);
    auto quiet = [&](int32_t y, int32_t neighbourRow) {
        if (!all_zero(row(y) + spanStart, spanLength)) return false;
        return neighbourRow < 0 || neighbourRow >= height_ ||
               all_zero(row(neighbourRow) + spanStart, spanLength);
    };
    const int32_t lastColumn = width_ - 1;
    // Each pass lowers a cell's neighbours in a fixed order. Within a row only the lowering of the next
    // cell of the row feeds the pass's later reads; that scan runs first, then the row's lowerings of
    // the neighbour row are made all at once (see lower_row).
    const int32_t fromOne = std::max(r.x0, 1);

    // Pass 1: rows down, columns right; (x + 1, y), (x, y + 1), (x + 1, y + 1).
    for (int32_t y = r.y0; y < r.y1; ++y) {
        if (quiet(y, y + 1)) continue;
        uint8_t* cells = row(y);
        scan_row(cells, r.x0, std::min(r.x1, lastColumn), 1);
        if (y + 1 >= height_) continue;
        uint8_t* below = row(y + 1);
        lower_row(below + r.x0, cells + r.x0, r.x1 - r.x0);
        lower_row(below + r.x0 + 1, cells + r.x0, std::min(r.x1, lastColumn) - r.x0);
    }
    // Pass 2: rows up, columns left; (x - 1, y), (x, y - 1), (x - 1, y - 1).
    for (int32_t y = r.y1 - 1; y >= r.y0; --y) {
        if (quiet(y, y - 1)) continue;
        uint8_t* cells = row(y);
        scan_row(cells, r.x1 - 1, fromOne - 1, -1);
        if (y == 0) continue;
        uint8_t* above = row(y - 1);
        lower_row(above + r.x0, cells + r.x0, r.x1 - r.x0);
        lower_row(above + fromOne - 1, cells + fromOne, r.x1 - fromOne);
    }
    // Pass 3: rows up, columns right; (x + 1, y - 1).
    for (int32_t y = r.y1 - 1; y >= r.y0; --y) {
        if (y == 0 || quiet(y, y - 1)) continue;
        lower_row(row(y - 1) + r.x0 + 1, row(y) + r.x0, std::min(r.x1, lastColumn) - r.x0);
    }
    // Pass 4: rows down, columns left; (x - 1, y + 1).
    for (int32_t y = r.y0; y < r.y1; ++y) {
        if (y + 1 >= height_ || quiet(y, y + 1)) continue;
        lower_row(row(y + 1) + fromOne - 1, row(y) + fromOne, r.x1 - fromOne);
    }
}

void cpathmap_grid::fill_row(int64_t y, int64_t left, int64_t right, uint8_t value) {
    if (y < 0 || y >= height_) return;
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, width_ - 1);
    if (left > right) return;
    store_span(row(static_cast<int32_t>(y)) + left, static_cast<size_t>(right - left + 1), value);
}

void cpathmap_grid::fill_polygon(const path_point2* points, int count, uint8_t value) {
    struct edge {
        path_point2 p;
        float k, lowY, highY;
    };
    edge edges[4];
    int edgeCount = 0;
    float smallestY = points[0].y, largestY = points[0].y;
    for (int i = 0; i < count; ++i) {
        const path_point2& p = points[i];
        const path_point2& q = points[(i + 1) % count];
        smallestY = std::min(smallestY, p.y);
        largestY = std::max(largestY, p.y);
        const float k = (q.x - p.x) / (q.y - p.y);
        if (!std::isfinite(k)) continue; // horizontal edges (and non-finite corners) take no part
        edges[edgeCount++] = {p, k, std::min(p.y, q.y), std::max(p.y, q.y)};
    }
    // Only rows inside the clip rectangle and the grid can be written; walk no others, however far the
    // points reach.
    const int64_t firstRow = std::max<int64_t>({trunc_to_int(smallestY), clipY0_, 0});
    const int64_t endRow =
        std::min<int64_t>({static_cast<int64_t>(trunc_to_int(largestY)) + 1, clipY1_, height_});
    for (int64_t y = firstRow; y < endRow; ++y) {
        const float centre = static_cast<float>(y) + 0.5f;
        int32_t left = width_, right = 0;
        for (int e = 0; e < edgeCount; ++e) {
            const edge& ed = edges[e];
            if (centre < ed.lowY || centre > ed.highY) continue;
            const int32_t x = trunc_to_int((centre - ed.p.y) * ed.k + ed.p.x);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // Wide arithmetic: a clip rectangle wholly off the map has corners saturated to the int limits.
        fill_row(y, std::max<int64_t>(left, clipX0_), std::min<int64_t>(right, int64_t{clipX1_} - 1), value);
    }
}

void cpathmap_grid::fill_triangle(path_point2 a, path_point2 b, path_point2 c, uint8_t value) {
    const path_point2 points[3] = {a, b, c};
    fill_polygon(points, 3, value);
}

void cpathmap_grid::fill_quad(path_point2 a, path_point2 b, path_point2 c, path_point2 d) {
    const path_point2 points[4] = {a, b, c, d};
    fill_polygon(points, 4, 0);
}

void cpathmap_grid::fill_circle(path_point2 centre, float radius, uint8_t value) {
    set(static_cast<uint32_t>(trunc_to_int(centre.x)), static_cast<uint32_t>(trunc_to_int(centre.y)), value);
    const int64_t firstRow = std::max<int64_t>({trunc_to_int(centre.y - radius), clipY0_, 0});
    const int64_t endRow =
        std::min<int64_t>({static_cast<int64_t>(trunc_to_int(centre.y + radius)) + 1, clipY1_, height_});
    for (int64_t y = firstRow; y < endRow; ++y) {
        const float dy = (static_cast<float>(y) + 0.5f) - centre.y;
        const float reach = radius * radius - dy * dy;
        if (!(reach >= 0.0f)) continue;
        const float h = std::sqrt(reach);
        const int64_t left = std::max<int64_t>(trunc_to_int(centre.x - h), clipX0_);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(trunc_to_int(centre.x + h)) + 1, clipX1_);
        fill_row(y, left, end - 1, value);
    }
}

bool cpathmap_grid::usable(int64_t x, int64_t y, int32_t sizeClass) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return cells_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] >= sizeClass;
}

// The walk of a line with an end off the grid (the line test walks lines on the grid in one pass): every
// read is bounds-tested, cells off the grid counting as blocked.
bool cpathmap_grid::walk_blocked(cell_line_point from, int64_t dx, int64_t dy, int32_t sizeClass) const {
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    const int64_t major = alongX ? dx : dy;
    const int64_t minor = alongX ? dy : dx;
    const int64_t steps = std::llabs(major);
    const int64_t d = major > 0 ? 1 : -1;
    const int64_t minorSign = minor > 0 ? 1 : (minor < 0 ? -1 : 0);
    const int64_t minorSize = std::llabs(minor);
    // Cells in (major, minor) coordinates, turned back into (x, y) for the reads.
    auto cellUsable = [&](int64_t k, int64_t minorSteps) {
        const int64_t ma = k * d, mi = minorSteps * minorSign;
        return alongX ? usable(from.x + ma, from.y + mi, sizeClass)
                      : usable(from.x + mi, from.y + ma, sizeClass);
    };
    // The minor offset of step k is trunc(minor * k / steps): kept as |quotient| and remainder, so no step
    // divides.
    int64_t quotient = 0, remainder = 0;
    for (int64_t k = 0; k < steps; ++k) {
        if (k > 0 && !cellUsable(k, quotient)) return true;
        remainder += minorSize;
        if (remainder >= steps) {
            // Moving diagonally: one of the two corner cells beside the step must be usable.
            if (!cellUsable(k, quotient + 1) && !cellUsable(k + 1, quotient)) return true;
            remainder -= steps;
            ++quotient;
        }
    }
    return false;
}

bool cpathmap_grid::is_line_blocked(cell_line_point p0, cell_line_point p1, int32_t sizeClass) const {
    const int64_t dx = static_cast<int64_t>(p1.x) - p0.x;
    const int64_t dy = static_cast<int64_t>(p1.y) - p0.y;
    if (dx == 0 && dy == 0) return false;
    const int32_t left = std::min(p0.x, p1.x), right = std::max(p0.x, p1.x);
    const int32_t top = std::min(p0.y, p1.y), bottom = std::max(p0.y, p1.y);
    if (left >= 0 && top >= 0 && right < width_ && bottom < height_) {
        // Both ends on the grid: the two walks in one pass.
        const bool alongX = std::llabs(dx) > std::llabs(dy);
        const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
        const int64_t d = major > 0 ? 1 : -1, minorSign = minor > 0 ? 1 : (minor < 0 ? -1 : 0);
        const int64_t majorStride = alongX ? d : d * width_;
        const int64_t minorStride = alongX ? minorSign * width_ : minorSign;
        const int64_t steps = std::llabs(major), minorSize = std::llabs(minor);
        const uint8_t* first = cells_.data() + static_cast<size_t>(p0.y) * width_ + p0.x;
        return walk_band(first, majorStride, minorStride, steps, minorSize, sizeClass);
    }
    return walk_blocked(p0, dx, dy, sizeClass) || walk_blocked(p1, -dx, -dy, sizeClass);
}

bool cpathmap_grid::pull_corner(int32_t sizeClass, cell_line_point a, cell_line_point& b,
                                cell_line_point c) const {
    const cell_line_stepper line(b.x, b.y, c.x, c.y, true);
    const int64_t n = line.count();
    // Points are tested every second cell; the odd one only when the next is blocked, or at the end.
    // moved: the index on the line B has been moved to while A still sees it.
    int64_t moved = 0;
    bool stopped = false;
    for (int64_t i = 2; i < n; i += 2) {
        // The test is symmetric; from the new end, where a blocked line mostly meets its first blocked cell.
        if (is_line_blocked(line.point(i), a, sizeClass)) {
            if (!is_line_blocked(a, line.point(i - 1), sizeClass)) moved = i - 1;
            stopped = true;
            break;
        }
        moved = i;
    }
    if (!stopped) {
        if (n % 2 == 1) {
            b = c;
            return true;
        }
        if (!is_line_blocked(a, c, sizeClass)) {
            b = c;
            return true;
        }
    }
    // B stays short of C. It only stops where it still sees C: the rest of the line, stepped from B's
    // new cell, can pass other cells than the whole line did and would leave a blocked leg. The cells
    // B passed are tried back from the farthest (all of them are seen from A).
    for (int64_t i = moved; i > 0; i -= (i % 2 == 1 ? 1 : 2)) {
        const cell_line_point p = line.point(i);
        if (!is_line_blocked(p, c, sizeClass)) {
            b = p;
            return false;
        }
    }
    return false;
}

std::vector<uint32_t> cpathmap_grid::wavefront_pixels() const {
    std::vector<uint32_t> pixels(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
        const float channel = std::clamp(cells_[i] * 0.25f, 0.0f, 1.0f);
        const uint32_t byte = static_cast<uint32_t>(channel * 255.0f + 0.5f);
        pixels[i] = byte | (byte << 8) | (byte << 16) | 0xff000000u;
    }
    return pixels;
}

void cpathmap_grid::write_wavefront_bmp(const path_bitmap_writer& writer) const {
    if (writer) writer("wavefront.bmp", width_, height_, wavefront_pixels());
}
