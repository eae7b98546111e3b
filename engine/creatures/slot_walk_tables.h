// The walk table's tables of one move as the lane-wide solvers read them: each member's walks by slot
// (byMember[member * stride + slot]) and by slot (bySlot), the slot of each member and its walk there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

struct slot_walk_tables {
    const float* byMember;
    const float* bySlot;
    size_t stride;
    uint32_t* slotOf;
    float* walk;
    size_t n;

    const float* row(size_t member) const { return byMember + member * stride; }
    const float* to_slot_of(size_t member) const { return bySlot + slotOf[member] * stride; }

    void swap(size_t a, size_t b) const {
        const float walkA = row(a)[slotOf[b]], walkB = row(b)[slotOf[a]];
        std::swap(slotOf[a], slotOf[b]);
        walk[a] = walkA;
        walk[b] = walkB;
    }
};
