// The candidate places of the map's place finding.
#include "map/g_place_candidates.h"

#include "stx/det_math.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 6.28318530717959f;

// floor(2 pi / theta) as a count; 0 for a NaN or non-positive theta.
int64_t StepsAround(float theta) {
    if (!(theta > 0.0f)) return 0;
    return stx::saturate_cast<int64_t>(std::floor(TwoPi / theta));
}

} // namespace

GPlacePoint DirectionToward(float targetX, float targetY, float fromX, float fromY) {
    const float dx = fromX - targetX, dy = fromY - targetY;
    if (dx == 0.0f && dy == 0.0f) return {1.0f, 0.0f};
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length) || length == 0.0f) return {1.0f, 0.0f};
    return {dx / length, dy / length};
}

namespace {

// The cosine and sine of each turn of a ring below pi, for one ratio of spacing to diameter.
struct RingTurns {
    uint32_t ratioBits = 0;
    bool filled = false;
    std::vector<std::array<float, 2>> turns;
};

// The turns of the rings searched lately on this thread, by ratio: the place searches ask for the
// same few rings over and over, and the trigonometry was most of a ring's cost. The values are
// those the functions give, so the candidates are exactly the ones computed afresh.
void FillTurns(float ratio, std::vector<std::array<float, 2>>& turns) {
    turns.clear();
    const int64_t n = StepsAround(2.0f * stx::det::Asin(ratio));
    const float step = n > 0 ? TwoPi / static_cast<float>(n) : TwoPi;
    for (int64_t i = 1;; ++i) {
        const float a = static_cast<float>(i) * step;
        if (!(a < Pi)) break;
        turns.push_back({stx::det::Cos(a), stx::det::Sin(a)});
    }
}

RingTurns& TurnsOf(float ratio) {
    static constexpr size_t Slots = 256;
    static thread_local std::array<RingTurns, Slots> cache;
    const uint32_t bits = std::bit_cast<uint32_t>(ratio);
    RingTurns& slot = cache[(bits ^ (bits >> 11) ^ (bits >> 19)) % Slots];
    if (!slot.filled || slot.ratioBits != bits) {
        slot.ratioBits = bits;
        slot.filled = true;
        FillTurns(ratio, slot.turns);
    }
    return slot;
}

// Set while this thread's kept turns are being read, so that a ring walked meanwhile computes its
// own instead of changing the list being read.
thread_local bool keptTurnsBusy = false;

} // namespace

GRingTurnsHeld::GRingTurnsHeld(float ratio) {
    if (keptTurnsBusy) {
        FillTurns(ratio, own_);
        turns_ = &own_;
        return;
    }
    keptTurnsBusy = true;
    holdsKept_ = true;
    turns_ = &TurnsOf(ratio).turns;
}

GRingTurnsHeld::~GRingTurnsHeld() {
    if (holdsKept_) keptTurnsBusy = false;
}

bool ForEachCircleCandidate(float cx, float cy, float r, float halfSpacing, const GPlaceVisitor& visit) {
    const int64_t n = StepsAround(2.0f * stx::det::Asin(halfSpacing / r));
    if (n <= 0) return false;
    const float step = TwoPi / static_cast<float>(n);
    for (int64_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * step;
        if (visit(cx + r * stx::det::Cos(a), cy + r * stx::det::Sin(a))) return true;
    }
    return false;
}

std::vector<GPlacePoint> SpawnCandidates(const GSpawnRect& rect, float cr, float spacing, float fromX,
                                         float fromY) {
    const float fx = rect.forward[0], fy = rect.forward[1];
    const float ox = rect.offset[0], oy = rect.offset[1];
    const float mx = rect.position[0] + (ox * fx - oy * fy), my = rect.position[1] + (ox * fy + oy * fx);
    const float gx = fy, gy = -fx;
    const float a = cr + rect.width + 0.1f, b = cr + rect.length + 0.1f;
    std::vector<GPlacePoint> points;
    auto add = [&](float along, float side) {
        points.push_back({mx + along * fx + side * gx, my + along * fy + side * gy});
    };
    // A side too short for one spacing holds no candidate rather than dividing by zero.
    const int64_t p = stx::saturate_cast<int64_t>(std::floor(2.0f * a / spacing));
    if (p > 0) {
        const float step = 2.0f * a / static_cast<float>(p);
        // The count bounds the walk should the sum stop growing.
        float t = step - a;
        for (int64_t k = 0; t < a && k <= p; ++k, t += step) {
            add(t, b);
            add(t, -b);
        }
    }
    const int64_t q = stx::saturate_cast<int64_t>(std::floor(2.0f * b / spacing));
    if (q > 0) {
        const float step = 2.0f * b / static_cast<float>(q);
        float t = -b;
        for (int64_t k = 0; t <= b && k <= q + 1; ++k, t += step) {
            add(-a, -t);
            add(a, -t);
        }
    }
    std::vector<std::pair<float, GPlacePoint>> keyed;
    keyed.reserve(points.size());
    for (const GPlacePoint& point : points) {
        const float dx = point[0] - fromX, dy = point[1] - fromY;
        keyed.emplace_back(dx * dx + dy * dy, point);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        points[i] = keyed[i].second;
    return points;
}
