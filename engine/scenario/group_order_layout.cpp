// Rows and columns of a group order.
#include "scenario/group_order_layout.h"

#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Projections sort largest first; equal projections by entry number, a total order, so every peer
// lays the group out the same way. A NaN projection sorts last rather than breaking the order.
void SortAlong(std::span<GroupLayoutSlot> slots, float dx, float dy) {
    for (GroupLayoutSlot& slot : slots) {
        slot.key = dx * slot.x + dy * slot.y;
        if (slot.key != slot.key) slot.key = -std::numeric_limits<float>::infinity();
    }
    std::sort(slots.begin(), slots.end(), [](const GroupLayoutSlot& a, const GroupLayoutSlot& b) {
        return a.key > b.key || (a.key == b.key && a.entry < b.entry);
    });
}

// The vector must not be (0, 0), which would divide by zero; LayOutGroupOrder tests the components
// before each call.
std::array<float, 2> Normalised(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

} // namespace

GroupLayout LayOutGroupOrder(float x, float y, std::array<float, 2> drag, std::span<GroupLayoutSlot> slots) {
    GroupLayout layout;
    const size_t n = slots.size();
    if (n == 0) return layout;

    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const GroupLayoutSlot& slot : slots) {
        minX = std::min(minX, slot.x);
        minY = std::min(minY, slot.y);
        maxX = std::max(maxX, slot.x);
        maxY = std::max(maxY, slot.y);
    }
    // The middle of the bounding box, not the mean: x positions 0, 0 and 10 give 5.
    const float centreX = (minX + maxX) / 2.0f, centreY = (minY + maxY) / 2.0f;
    const float dx = x - centreX, dy = y - centreY;
    // Entries farthest along the way to the goal come first and so fill the front row.
    SortAlong(slots, dx, dy);

    const float dragLength = std::sqrt(drag[0] * drag[0] + drag[1] * drag[1]);
    const auto root = static_cast<uint32_t>(std::sqrt(static_cast<float>(n)));
    const auto fromDrag = stx::saturate_cast<uint32_t>(dragLength / 16.0f);
    // The drag's share is capped before the addition, so a saturated value cannot wrap. Ten
    // entries and a drag of 48 give 3 + 3 = 6 columns and (10 + 5) / 6 = 2 rows.
    layout.columns = std::min<uint32_t>(8, std::min<uint32_t>(8, fromDrag) + std::max<uint32_t>(1, root));
    layout.rows = static_cast<uint32_t>((n + layout.columns - 1) / layout.columns);

    std::array<float, 2> facing{1.0f, 0.0f};
    // Without a drag the group faces its direction of travel, or (1, 0) when it is already centred
    // on the goal; orderFacing then stays (0, 0).
    if (drag[0] != 0.0f || drag[1] != 0.0f) {
        facing = Normalised(drag[0], drag[1]);
        layout.orderFacing = facing;
    } else if (dx != 0.0f || dy != 0.0f) {
        facing = Normalised(dx, dy);
    }

    float depth = 0.0f;
    size_t next = 0;
    for (uint32_t row = 0; row < layout.rows; ++row) {
        const size_t count = std::min<size_t>(layout.columns, n - next);
        const std::span<GroupLayoutSlot> members = slots.subspan(next, count);
        // Sorts across the direction of travel, left side first, so without a drag entries keep
        // their sides.
        SortAlong(members, -dy, dx);
        float rowDepth = 0.0f, width = 0.0f;
        for (const GroupLayoutSlot& slot : members) {
            rowDepth = std::max(rowDepth, slot.radius);
            width += 2.0f * slot.radius + 1.0f;
        }
        // Rows of radius 1 and 2 lie 1 + 1 + 2 = 4 apart; the front row stays at depth 0.
        if (row > 0) depth -= rowDepth;
        // The last member's gap is not part of the row. Two members of radius 1 give width 6, a
        // start at -2.5 and centres at -1.5 and 1.5.
        float along = -(width - 1.0f) / 2.0f;
        for (GroupLayoutSlot& slot : members) {
            along += slot.radius;
            slot.destX = x + facing[0] * depth + facing[1] * along;
            slot.destY = y + facing[1] * depth - facing[0] * along;
            along += slot.radius + 1.0f;
        }
        next += count;
        depth -= rowDepth + 1.0f;
    }
    return layout;
}
