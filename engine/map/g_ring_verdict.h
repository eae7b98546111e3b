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
    // The same squares as the kept check reads their stamps: the first square's number in the index,
    // the rows, and a bit for each square of a row (rows of one to four squares, up to 255 rows);
    // rows 0 when they are read square by square.
    int32_t firstSquare = 0;
    uint8_t rows = 0, rowLanes = 0;
    bool taken = false;
    // When taken: the index entries whose destinations take it. The creature whose own destination is
    // one of them cannot use the answer.
    int8_t count = 0;
    // The EntryMask bits of each of the entries, so that most askers learn theirs is none of them
    // without reading the entries, which lie on the verdict's second line.
    uint64_t entryBits = 0;
    std::array<int32_t, MaxEntries> entries{};

    // Three bits of the 64 for an entry: the entry number's remainder by 64 (the entries of one cover
    // are mostly filed near each other, so their remainders differ) and two from a multiplicative hash.
    // A summary of up to sixteen entries mostly lacks one of an entry's three bits where a single bit
    // would be shared with one in twelve askers.
    static uint64_t EntryMask(int32_t entry) {
        const uint64_t e = static_cast<uint32_t>(entry);
        const uint64_t h = e * 0x9E3779B97F4A7C15u;
        return uint64_t{1} << (e % 64u) | uint64_t{1} << (h >> 58) | uint64_t{1} << (h >> 52 & 63u);
    }

    friend bool operator==(const GRingVerdict&, const GRingVerdict&) = default;
};

// What every asker reads lies in the first line.
static_assert(offsetof(GRingVerdict, entries) == 64);
// A summary never holds every bit: sixteen entries set at most 48.
static_assert(GRingVerdict::MaxEntries * 3 < 64);

// The ring's four floats lie in turn, so that they are compared at once.
static_assert(offsetof(GRingVerdict, y) == offsetof(GRingVerdict, x) + sizeof(float) &&
              offsetof(GRingVerdict, r) == offsetof(GRingVerdict, y) + sizeof(float) &&
              offsetof(GRingVerdict, radius) == offsetof(GRingVerdict, r) + sizeof(float));
