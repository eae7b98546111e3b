// Enumerates the cells of a straight line between two cells by index, one cell per major-axis step.
#pragma once

#include <cstdint>
#include <cstdlib>

struct cell_line_point {
    int32_t x;
    int32_t y;
};

// Point i: major = from.major + direction * i, minor = from.minor + trunc((major - from.major) *
// minor delta / major delta). Wide arithmetic, so far-apart saturated cells cannot overflow.
class cell_line_stepper {
public:
    cell_line_stepper(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, bool endIncluded)
        : fromX_(fromX), fromY_(fromY) {
        dx_ = static_cast<int64_t>(toX) - fromX;
        dy_ = static_cast<int64_t>(toY) - fromY;
        alongX_ = std::llabs(dx_) > std::llabs(dy_);
        const int64_t major = alongX_ ? dx_ : dy_;
        direction_ = major > 0 ? 1 : -1;
        count_ = std::llabs(major) + (endIncluded ? 1 : 0);
    }

    int64_t count() const { return count_; }
    bool along_x() const { return alongX_; }
    int32_t direction() const { return direction_; }

    cell_line_point point(int64_t i) const {
        const int64_t majorDelta = alongX_ ? dx_ : dy_;
        const int64_t minorDelta = alongX_ ? dy_ : dx_;
        const int64_t step = direction_ * i;
        // 128-bit product only where needed: steps and deltas of saturated far ends each approach 2^32.
        int64_t minorStep = 0;
        if (majorDelta != 0) {
            const bool small = step > -(int64_t{1} << 31) && step < (int64_t{1} << 31) &&
                               minorDelta > -(int64_t{1} << 31) && minorDelta < (int64_t{1} << 31);
            minorStep = small ? step * minorDelta / majorDelta
                              : static_cast<int64_t>(static_cast<__int128>(step) * minorDelta / majorDelta);
        }
        if (alongX_) return {static_cast<int32_t>(fromX_ + step), static_cast<int32_t>(fromY_ + minorStep)};
        return {static_cast<int32_t>(fromX_ + minorStep), static_cast<int32_t>(fromY_ + step)};
    }

    // The index range [first, last) whose major coordinate lies in [0, majorSize): lets callers walk only
    // the part of a line that lies on a grid, however far its ends reach.
    void major_range(int32_t majorSize, int64_t& first, int64_t& last) const {
        const int64_t from = alongX_ ? fromX_ : fromY_;
        // from + direction * i in [0, majorSize)
        int64_t lo, hi;
        if (direction_ > 0) {
            lo = -from;
            hi = static_cast<int64_t>(majorSize) - from;
        } else {
            lo = from - majorSize + 1;
            hi = from + 1;
        }
        first = lo < 0 ? 0 : lo;
        last = hi > count_ ? count_ : hi;
        if (last < first) last = first;
    }

private:
    int32_t fromX_;
    int32_t fromY_;
    int64_t dx_;
    int64_t dy_;
    bool alongX_;
    int32_t direction_;
    int64_t count_;
};
