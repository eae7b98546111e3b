// Script tables: an array part for keys 1 .. n and an insertion-ordered hash part, with a fallback
// chain, read-only and strict flags and the table's own iteration cursor.
#pragma once

#include "script/block_pool.h"
#include "script/string.h"
#include "script/table_array.h"
#include "script/value.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class LuaGlobalState;

// Hashed map from key to value. Nodes live in one array in the order their keys were first
// inserted; that order is the iteration order, so it never depends on a hash or an address.
// Erased nodes become holes (nil key) that iteration skips and the next rebuild squeezes out.
// Keys are normalised (LuaNormalizeKey), so key equality is equality of tag and payload.
// Nodes and buckets share one block (room for as many nodes as buckets, then the buckets): small
// tables are made and dropped at a high rate, so a part linked to its global state's pool takes its
// small blocks from there, and larger ones (or all, unlinked) from operator new.
class LuaTableHash {
public:
    struct Node {
        LuaValue key; // nil marks an erased node
        LuaValue value;
        uint32_t next; // next node + 1 in the same bucket, 0 = end
    };

    LuaTableHash() = default;
    LuaTableHash(const LuaTableHash&) = delete;
    LuaTableHash& operator=(const LuaTableHash&) = delete;
    ~LuaTableHash() { FreeBlock(); }

    // Links the part to a pool for its small blocks and, through it, to the estimate that counts
    // its storage (LuaBlockPool::counted); only while it holds no storage.
    void UseBlocks(LuaBlockPool* pool) { pool_ = pool; }
    // A block for `buckets` buckets (a power of two, at most largestRoom) that outlives the part
    // (in its table's own block, after the part), used for the part's first storage instead of one
    // of its own; only while it holds no storage. The part keeps the room's distance from itself.
    void UseRoom(void* room, uint32_t buckets) {
        roomOffset_ = static_cast<uint16_t>(static_cast<char*>(room) - reinterpret_cast<char*>(this));
        roomBuckets_ = static_cast<uint8_t>(buckets);
    }
    static constexpr uint32_t largestRoom = 4;
    // What the storage counts in the collector's estimate: a room smaller than the smallest block
    // counts as that block, so a table paces the collector alike with or without a room.
    uint32_t StorageBytes() const { return nodes_ ? CountedBytes(bucketCount_) : 0; }

    LuaValue* Find(LuaValue key) { return FindNormalized(LuaNormalizeKey(key)); }
    const LuaValue* Find(LuaValue key) const { return FindNormalized(LuaNormalizeKey(key)); }
    // The same for a key already in normal form.
    const LuaValue* FindNormalized(LuaValue key) const {
        if (!nodes_) return nullptr;
        for (uint32_t link = Buckets()[BucketOf(key)]; link != 0;) {
            const Node& node = nodes_[link - 1];
            if (node.key.tag == key.tag && node.key.payload == key.payload) return &node.value;
            link = node.next;
        }
        return nullptr;
    }
    LuaValue* FindNormalized(LuaValue key) {
        return const_cast<LuaValue*>(static_cast<const LuaTableHash&>(*this).FindNormalized(key));
    }
    // The same for a string key: tries the node position in `hint` first and notes there where the
    // key was found. The hint only speeds the lookup up; any value of it gives the same answer.
    LuaValue* FindString(LuaValue key, uint16_t& hint) {
        if (hint < used_) {
            Node& node = nodes_[hint];
            if (node.key.tag == LuaTagString && node.key.payload == key.payload) return &node.value;
        }
        if (!nodes_) return nullptr;
        for (uint32_t link = Buckets()[BucketOf(key)]; link != 0;) {
            Node& node = nodes_[link - 1];
            if (node.key.tag == LuaTagString && node.key.payload == key.payload) {
                hint = static_cast<uint16_t>(link - 1);
                return &node.value;
            }
            link = node.next;
        }
        return nullptr;
    }
    // The value slot of the key, inserted holding nil when absent. The key must not be nil.
    LuaValue& Slot(LuaValue key);
    void Erase(LuaValue key);

    uint32_t Size() const { return live_; }
    // Node positions for iteration: 0 .. NodeEnd() - 1, skipping nodes whose key is nil.
    uint32_t NodeEnd() const { return used_; }
    const Node& NodeAt(uint32_t position) const { return nodes_[position]; }
    Node& NodeAt(uint32_t position) { return nodes_[position]; }
    // Empties the hash part; small storage is kept for reuse, large storage released.
    void Clear();
    // Position of the key's node, or -1.
    int64_t FindPosition(LuaValue key) const;
    void EraseAt(uint32_t position);

    // The parts linked to a pool take blocks up to this size from it.
    static constexpr size_t largestPooledBlock = 768;
    static constexpr size_t BlockBytes(uint32_t bucketCount) {
        return size_t{bucketCount} * (sizeof(Node) + sizeof(uint32_t));
    }
    static constexpr uint32_t smallestBlockBuckets = 4;

private:
    static constexpr uint32_t CountedBytes(uint32_t bucketCount) {
        return static_cast<uint32_t>(BlockBytes(bucketCount < smallestBlockBuckets ? smallestBlockBuckets : bucketCount));
    }
    // First node + 1 of each bucket, after the nodes (nodes_ must not be null).
    uint32_t* Buckets() const { return reinterpret_cast<uint32_t*>(nodes_ + bucketCount_); }
    uint32_t BucketOf(LuaValue key) const {
        uint32_t h = (key.payload ^ (key.tag * 0x85ebca6bu)) * 0x9e3779b1u;
        return h >> shift_;
    }
    Node* Room() { return reinterpret_cast<Node*>(reinterpret_cast<char*>(this) + roomOffset_); }
    void Rebuild(uint32_t bucketCount);
    // A block for `bucketCount` buckets and as many nodes; the pool or operator new throws
    // std::bad_alloc when none can be had.
    Node* AllocateBlock(uint32_t bucketCount);
    void FreeBlock() noexcept;

    // A field read with a good hint needs only nodes_ and used_: they come last, so in a table
    // whose header ends a cache line early they share the line with the room's nodes.
    LuaBlockPool* pool_ = nullptr;
    uint32_t bucketCount_ = 0; // a power of two, or 0
    uint32_t live_ = 0;
    Node* nodes_ = nullptr; // the block: room for bucketCount_ nodes, then the buckets; null when empty
    uint32_t used_ = 0;     // nodes in use, holes included
    uint8_t shift_ = 32;
    uint8_t roomBuckets_ = 0; // 0: no room
    uint16_t roomOffset_ = 0; // the room's distance from the part, in bytes
};
static_assert(LuaTableHash::largestPooledBlock <= LuaBlockPool::largestBlock);

// Every script table has this header, so its flags share a word with the mark and the parts keep
// their rooms as distances: the header stays at 80 bytes. The hash part comes last, next to a room
// that follows the header: a record's field read then touches one cache line when its block starts
// 64 bytes before the header's end.
struct LuaTable {
    uint8_t mark = 0; // bit 0: collector mark
    uint8_t readOnly = 0;
    uint8_t strict = 0;
    uint32_t index = 0; // own slot in the global state's table list
    LuaArrayPart array; // element k at position k - 1
    LuaValue cursor;              // key last returned by the table's own iteration; nil = not started
    LuaTable* fallback = nullptr; // lookups that miss continue here
    LuaTableHash hash;

    // The one shared, read-only nil that every miss returns.
    static const LuaValue nilValue;

    uint32_t ArraySize() const { return array.size(); }

    // Array rule: inside 1 .. array size the element itself (nil included), else the number key in
    // the hash part, else the same in each fallback table in turn.
    const LuaValue& GetInt(int32_t n) const {
        if (static_cast<uint32_t>(n) - 1u < array.size()) return array[n - 1];
        return GetIntBeyondArray(n);
    }
    // Hash parts only, along the fallback chain; a nil key gives nil.
    const LuaValue& Get(LuaValue key) const {
        if (const LuaValue* found = hash.Find(key)) return *found;
        return key.IsNil() || !fallback ? nilValue : GetFromFallbacks(key);
    }
    // GetInt for numbers with an integral value, Get for every other key.
    const LuaValue& Lookup(LuaValue key) const {
        int32_t n;
        if (key.IsNumber() && LuaNumberToIndex(key.AsNumber(), n)) return GetInt(n);
        return Get(key);
    }

    void SetInt(int32_t n, LuaValue value) {
        if (static_cast<uint32_t>(n) - 1u < array.size())
            array[n - 1] = value;
        else
            SetIntBeyondArray(n, value);
    }
    // Raw store: integral numbers by SetInt, nil keys ignored, nil values remove the key.
    void Set(LuaValue key, LuaValue value);

    // From array position i (1-based key), the next non-nil element: 1 found, -1 when i named a
    // non-nil element and none follows (continue in the hash part), 0 otherwise.
    int NextArray(int32_t i, LuaValue& key, LuaValue& out) const;
    // A nil key starts at the first entry; an absent key or the end gives false.
    bool NextHash(LuaValue& key, LuaValue& out) const;
    // One step of a full iteration: array part, then hash part in node order.
    bool Next(LuaValue& key, LuaValue& out) const;

    // Non-nil array elements plus hash entries.
    uint32_t Count() const;

    // Back to a new, empty table for reuse by the global state (keeps small storage).
    void Reset();

    using CopyMap = std::unordered_map<uint32_t, uint32_t>; // source table -> its copy, lookup only
    // Copies `source` into the new, empty `destination`; table values are copied once each, so
    // shared sub-tables stay shared and cycles end. Keys, flags, cursor and fallback are not copied.
    static void CopyDeep(LuaGlobalState& global, LuaTable& destination, const LuaTable& source,
                         CopyMap& copied);

private:
    const LuaValue& GetIntBeyondArray(int32_t n) const;
    const LuaValue& GetFromFallbacks(LuaValue key) const;
    void SetIntBeyondArray(int32_t n, LuaValue value);
    void GrowArray(uint32_t newSize);
};

constexpr uint32_t LuaTableCountedBytes = 68;
static_assert(sizeof(LuaTable) == 80);
// The largest array part, in elements (128 MB of values); larger integer keys live in the hash part.
constexpr uint32_t LuaMaxArraySize = 1u << 24;
// An array part grows to at most twice the largest array size.
static_assert(2 * LuaMaxArraySize <= LuaArrayPart::largestCapacity);
// Lookups follow at most this many fallback tables, so a cycle that engine code made cannot loop
// forever; a chain that long answers nil.
constexpr uint32_t LuaMaxFallbackChain = 100;
