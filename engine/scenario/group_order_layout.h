// The layout of a group order: the ordered entries in rows and columns facing the order, the front
// row centred on the order location.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// One entry of the group: where it stands and its radius in the layout; LayOutGroupOrder writes its
// destination.
struct GroupLayoutSlot {
    uint32_t entry = 0;
    float x = 0.0f, y = 0.0f;
    float radius = 0.0f;
    float destX = 0.0f, destY = 0.0f;
    // Scratch: the projection the layout sorts by.
    float key = 0.0f;
};

struct GroupLayout {
    uint32_t columns = 0;
    uint32_t rows = 0;
    // The facing every order of the group carries: the normalised drag, or (0, 0) without a drag.
    std::array<float, 2> orderFacing{};
};

// Sorts the slots front row first (nearest the goal along the order's direction), each row side by
// side, and gives each its destination. Columns: min(8, drag length / 16 + max(1, floor(sqrt(n))));
// one unit of gap between neighbours and between rows.
GroupLayout LayOutGroupOrder(float x, float y, std::array<float, 2> drag, std::span<GroupLayoutSlot> slots);
