// The array part of a script table: a growable run of values kept in one realloc'ed block.
#pragma once

#include "script/value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

// Large array blocks of dead tables, kept for the next long lists of the same global state.
// A script that fills long lists in a loop drops them as fast as it makes them; new memory costs
// a page fault per page on first use, while a kept block is already in place. Blocks not taken again by the
// next collection go back to the system then; at most `keptBytes` are kept.
class LuaArrayBlocks {
public:
    static constexpr uint32_t smallestKept = 1u << 14; // values: 128 KiB
    static constexpr size_t keptBytes = size_t{64} << 20;

    LuaArrayBlocks() = default;
    ~LuaArrayBlocks() { ReleaseUnused(); }
    LuaArrayBlocks(const LuaArrayBlocks&) = delete;
    LuaArrayBlocks& operator=(const LuaArrayBlocks&) = delete;

    // The smallest kept block of `count` to 8 x `count` values (its size in `capacity`), or null.
    LuaValue* Take(uint32_t count, uint32_t& capacity);
    // Keeps a large block (within the bound) or frees it.
    void Give(LuaValue* values, uint32_t capacity) noexcept;
    // Frees every kept block (run by each collection before it sweeps).
    void ReleaseUnused();
    size_t KeptBytes() const { return bytes_; }

    // The estimate that the array parts linked here count their storage in (null: none), so that
    // the collector is paced by what tables hold.
    uint32_t* counted = nullptr;

private:
    struct Block {
        LuaValue* values;
        uint32_t capacity;
    };
    std::vector<Block> kept_;
    size_t bytes_ = 0;
};

// Values are plain words, so growth goes through realloc: a large block is moved by remapping
// its pages instead of copying them. A part linked to its global state's LuaArrayBlocks takes a
// kept block when it grows large, and gives its large storage back there. A part may also be
// given a room of `roomValues` in its table's own block, used while it needs no more (never freed
// or reallocated); the part keeps the room's distance from itself rather than its address, as a
// table header is made for every script table and a smaller one packs more of them in a cache
// line. New slots are nil (all-zero values).
class LuaArrayPart {
public:
    static constexpr uint32_t roomValues = 4;
    // The largest capacity the part can hold (twice the largest array size fits).
    static constexpr uint32_t largestCapacity = (1u << 26) - 1;

    LuaArrayPart() = default;
    LuaArrayPart(const LuaArrayPart&) = delete;
    LuaArrayPart& operator=(const LuaArrayPart&) = delete;
    ~LuaArrayPart() { release(); }

    // Links the part to its global state's kept large blocks and, through them, to the estimate
    // that counts its storage; only while the part holds no storage.
    void UseBlocks(LuaArrayBlocks* blocks) { blocks_ = blocks; }
    // Storage for up to roomValues values that outlives the part, in the same block after it
    // (within roomReach bytes); only while the part holds no storage.
    void UseRoom(LuaValue* room) {
        roomOffset_ = static_cast<uint32_t>((reinterpret_cast<char*>(room) - reinterpret_cast<char*>(this)) /
                                            static_cast<ptrdiff_t>(sizeof(LuaValue)));
    }
    static constexpr size_t roomReach = 63 * sizeof(LuaValue);
    uint32_t StorageBytes() const { return capacity() * static_cast<uint32_t>(sizeof(LuaValue)); }

    LuaArrayPart& operator=(std::initializer_list<LuaValue> values) {
        resize(0);
        resize(static_cast<uint32_t>(values.size()));
        uint32_t n = 0;
        for (LuaValue value : values)
            values_[n++] = value;
        return *this;
    }

    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    LuaValue& operator[](uint32_t position) { return values_[position]; }
    const LuaValue& operator[](uint32_t position) const { return values_[position]; }
    LuaValue* data() { return values_; }
    const LuaValue* data() const { return values_; }
    const LuaValue* begin() const { return values_; }
    const LuaValue* end() const { return values_ + size_; }

    // Room for at least `count` values without a further reallocation.
    void reserve(uint32_t count) {
        if (count <= capacity_) return;
        if (count > largestCapacity) throw std::bad_alloc();
        LuaValue* room = Room();
        const bool inRoom = values_ && values_ == room;
        if (room && count <= roomValues && (!values_ || inRoom)) {
            values_ = room;
            Count(count); // counted as the block it stands for
            return;
        }
        if (blocks_ && count >= LuaArrayBlocks::smallestKept) {
            uint32_t capacity;
            if (LuaValue* kept = blocks_->Take(count, capacity)) {
                if (size_ != 0) std::memcpy(static_cast<void*>(kept), values_, size_ * sizeof(LuaValue));
                Discard();
                values_ = kept;
                Count(capacity);
                return;
            }
        }
        void* grown = inRoom ? std::malloc(static_cast<size_t>(count) * sizeof(LuaValue))
                             : std::realloc(values_, static_cast<size_t>(count) * sizeof(LuaValue));
        if (!grown) throw std::bad_alloc();
        if (inRoom && size_ != 0) std::memcpy(grown, static_cast<const void*>(values_), size_ * sizeof(LuaValue));
        values_ = static_cast<LuaValue*>(grown);
        Count(count);
    }
    // New slots are nil; shrinking keeps the storage.
    void resize(uint32_t count) {
        reserve(count);
        if (count > size_)
            std::memset(static_cast<void*>(values_ + size_), 0, (count - size_) * sizeof(LuaValue));
        size_ = count;
    }
    void clear() { size_ = 0; }
    // Gives the storage back.
    void release() {
        Discard();
        values_ = nullptr;
        size_ = 0;
        Count(0);
    }

private:
    // The new capacity, and the estimate moved by the change (modulo 2^32, like the estimate).
    void Count(uint32_t capacity) {
        if (blocks_ && blocks_->counted)
            *blocks_->counted += (capacity - this->capacity()) * static_cast<uint32_t>(sizeof(LuaValue));
        capacity_ = capacity;
    }
    LuaValue* Room() {
        return roomOffset_ == 0 ? nullptr : reinterpret_cast<LuaValue*>(this) + roomOffset_;
    }
    void Discard() {
        if (values_ == Room()) return;
        if (blocks_ && values_)
            blocks_->Give(values_, capacity_);
        else
            std::free(values_);
    }

    LuaArrayBlocks* blocks_ = nullptr;
    LuaValue* values_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ : 26 = 0;
    uint32_t roomOffset_ : 6 = 0; // the room's distance from the part, in values; 0: no room
};
