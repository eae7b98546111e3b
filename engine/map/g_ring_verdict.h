// GRingVerdict: what a unit keeps of the answer to "is every place on my ring taken?", so that the
// many creatures that ask about one target in a crowd do not each try the ring's places again. The
// answer holds for the ring it names while no destination is filed, moved or unfiled in the index
// squares it watches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Aligned so that what every asker reads, all but the entries, lies in one cache line: the verdicts are
// read on many units in turn.
struct alignas(64) GRingVerdict {
    static constexpr int32_t MaxEntries = 16;

    // The destination index that answered (0 for none) and its change count at the time.
    uint64_t index = 0;
    uint32_t stamp = 0;
    // The ring: its centre, radius and walk level, and the radius of the creature to be placed on it.
    float x = 0.0f, y = 0.0f, r = 0.0f, radius = 0.0f;
    int32_t walkLevel = -1;
    // The index squares (inclusive bounds) where a change may change the answer.
    int32_t squareX0 = 0, squareX1 = -1, squareY0 = 0, squareY1 = -1;
    bool taken = false;
    // When taken: the index entries whose destinations take it. The creature whose own destination is
    // one of them cannot use the answer.
    int32_t count = 0;
    // Bit (entry % 64) of each of the entries, so that most askers learn theirs is none of them
    // without reading the entries.
    uint64_t entryBits = 0;
    std::array<int32_t, MaxEntries> entries{};

    static uint64_t EntryBit(int32_t entry) { return uint64_t{1} << (static_cast<uint32_t>(entry) % 64u); }

    friend bool operator==(const GRingVerdict&, const GRingVerdict&) = default;
};

// The ring's four floats lie in turn, so that they are compared at once.
static_assert(offsetof(GRingVerdict, y) == offsetof(GRingVerdict, x) + sizeof(float) &&
              offsetof(GRingVerdict, r) == offsetof(GRingVerdict, y) + sizeof(float) &&
              offsetof(GRingVerdict, radius) == offsetof(GRingVerdict, r) + sizeof(float));
