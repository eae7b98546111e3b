// The destination index: filing, moving and unfiling entries.
#include "map/g_creature_dest_index.h"

#include "map/g_ai_map.h"

#include <array>
#include <bit>
#include <cmath>

int32_t& GCreatureDestIndex::RefusedNear(float x, float y) {
    // Slots for 8-unit squares, hashed: nearby candidates share their refusers.
    static constexpr size_t Slots = 4096;
    static thread_local std::array<int32_t, Slots> slots = [] {
        std::array<int32_t, Slots> empty;
        empty.fill(-1);
        return empty;
    }();
    // The float's bits, not a conversion to an integer, so a coordinate of any size hashes safely.
    const uint32_t qx = std::bit_cast<uint32_t>(std::floor(x * 0.125f));
    const uint32_t qy = std::bit_cast<uint32_t>(std::floor(y * 0.125f));
    uint32_t h = qx * 0x9E3779B1u ^ (qy + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    return slots[h % Slots];
}

void GCreatureDestIndex::Refile(const GAIMap& map, GCreatureDest& destination) {
    if (!destination.cell) return Unfile(destination);
    if (!squares_.IsSetUp()) squares_.SetUp(map.WorldWidth(), map.WorldHeight());
    const size_t cellIndex = static_cast<size_t>(destination.cell - map.Cells().data());
    const int32_t column = static_cast<int32_t>(cellIndex % map.CellsAcross());
    const int32_t row = static_cast<int32_t>(cellIndex / map.CellsAcross());
    const int32_t square = squares_.SquareOf(destination.x, destination.y);
    int32_t entry = destination.indexSlot;
    if (entry < 0) {
        if (free_ >= 0) {
            entry = free_;
            free_ = squares_.At(entry).next;
        } else {
            entry = static_cast<int32_t>(squares_.Entries().size());
            squares_.Entries().emplace_back();
        }
        destination.indexSlot = entry;
    } else {
        squares_.Unlink(entry);
    }
    Entry& e = squares_.At(entry);
    e.x = destination.x;
    e.y = destination.y;
    e.radius = destination.radius;
    e.destination = &destination;
    e.column = column;
    e.row = row;
    e.level = destination.walkLevel;
    squares_.Widen(std::fabs(destination.radius));
    squares_.Link(entry, square);
}

void GCreatureDestIndex::Unfile(GCreatureDest& destination) {
    const int32_t entry = destination.indexSlot;
    if (entry < 0) return;
    squares_.Unlink(entry);
    Entry& e = squares_.At(entry);
    e.destination = nullptr;
    e.next = free_;
    free_ = entry;
    destination.indexSlot = -1;
}
