// Table lookups, stores, iteration and deep copies.
#include "script/table.h"

#include "script/global_state.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>
#include <vector>

const LuaValue LuaTable::nilValue{};

namespace {
constexpr uint32_t minimumBuckets = LuaTableHash::smallestBlockBuckets;
// Recycled tables keep storage up to this many slots, so small tables need no allocation.
constexpr size_t keptCapacity = 16;
// The first array part gets room for a few elements: most arrays grow 1, 2, 3, 4 at once.
constexpr uint32_t minimumArrayCapacity = 4;
} // namespace

int64_t LuaTableHash::FindPosition(LuaValue key) const {
    if (!nodes_) return -1;
    key = LuaNormalizeKey(key);
    for (uint32_t link = Buckets()[BucketOf(key)]; link != 0;) {
        const Node& node = nodes_[link - 1];
        if (node.key.tag == key.tag && node.key.payload == key.payload) return link - 1;
        link = node.next;
    }
    return -1;
}

LuaValue& LuaTableHash::Slot(LuaValue key) {
    key = LuaNormalizeKey(key);
    if (LuaValue* found = FindNormalized(key)) return *found;
    if (NodeEnd() >= bucketCount_) {
        // Squeeze out holes when they make up a quarter of the nodes; otherwise double.
        uint32_t holes = NodeEnd() - live_;
        uint32_t buckets = bucketCount_;
        if (buckets == 0)
            buckets = roomBuckets_ != 0 ? roomBuckets_ : minimumBuckets;
        else if (holes * 4 < NodeEnd())
            buckets *= 2;
        Rebuild(buckets);
    }
    uint32_t bucket = BucketOf(key);
    uint32_t* buckets = Buckets();
    Node& node = nodes_[used_++];
    node = Node{key, LuaValue{}, buckets[bucket]};
    buckets[bucket] = used_;
    ++live_;
    return node.value;
}

void LuaTableHash::EraseAt(uint32_t position) {
    Node& node = nodes_[position];
    uint32_t* link = &Buckets()[BucketOf(node.key)];
    while (*link != position + 1)
        link = &nodes_[*link - 1].next;
    *link = node.next;
    node.key = LuaValue{};
    node.value = LuaValue{};
    node.next = 0;
    --live_;
    // Erasing unlinks, so with no live node left every bucket is already empty.
    if (live_ == 0) used_ = 0;
}

void LuaTableHash::Erase(LuaValue key) {
    int64_t position = FindPosition(key);
    if (position >= 0) EraseAt(static_cast<uint32_t>(position));
}

void LuaTableHash::Clear() {
    if (bucketCount_ > keptCapacity) {
        FreeBlock();
        nodes_ = nullptr;
        bucketCount_ = 0;
        shift_ = 32;
    } else if (nodes_) {
        std::fill_n(Buckets(), bucketCount_, 0u);
    }
    used_ = 0;
    live_ = 0;
}

LuaTableHash::Node* LuaTableHash::AllocateBlock(uint32_t bucketCount) {
    size_t bytes = BlockBytes(bucketCount);
    void* block;
    if (bucketCount <= roomBuckets_ && nodes_ != Room())
        block = Room(); // counted as the block it stands for
    else
        block = pool_ && bytes <= largestPooledBlock ? pool_->Allocate(bytes) : ::operator new(bytes);
    if (pool_ && pool_->counted) *pool_->counted += CountedBytes(bucketCount);
    return static_cast<Node*>(block);
}

void LuaTableHash::FreeBlock() noexcept {
    if (!nodes_) return;
    if (pool_ && pool_->counted) *pool_->counted -= CountedBytes(bucketCount_);
    if (roomBuckets_ != 0 && nodes_ == Room()) return;
    // The size alone says where the block came from: the pool link never changes while it is held.
    if (pool_ && BlockBytes(bucketCount_) <= largestPooledBlock)
        pool_->Free(nodes_);
    else
        ::operator delete(nodes_);
}

void LuaTableHash::Rebuild(uint32_t bucketCount) {
    // Live nodes keep their order; the new block is had before anything changes, so a failure
    // leaves the part as it was.
    Node* nodes = bucketCount == bucketCount_ ? nodes_ : AllocateBlock(bucketCount);
    Node* kept = nodes;
    for (uint32_t i = 0; i < used_; ++i)
        if (!nodes_[i].key.IsNil()) *kept++ = nodes_[i];
    if (nodes != nodes_) {
        FreeBlock();
        nodes_ = nodes;
        bucketCount_ = bucketCount;
        shift_ = static_cast<uint8_t>(32 - std::countr_zero(bucketCount));
    }
    used_ = static_cast<uint32_t>(kept - nodes_);
    uint32_t* buckets = Buckets();
    std::fill_n(buckets, bucketCount_, 0u);
    for (uint32_t i = 0; i < used_; ++i) {
        uint32_t bucket = BucketOf(nodes_[i].key);
        nodes_[i].next = buckets[bucket];
        buckets[bucket] = i + 1;
    }
}

const LuaValue& LuaTable::GetIntBeyondArray(int32_t n) const {
    LuaValue key = LuaNormalizeKey(LuaValue::Number(static_cast<float>(n)));
    const LuaTable* table = this;
    // The fallback chain is walked iteratively; each table answers from its array part first.
    for (uint32_t links = 0; table && links <= LuaMaxFallbackChain; ++links, table = table->fallback) {
        if (static_cast<uint32_t>(n) - 1u < table->array.size()) return table->array[n - 1];
        if (const LuaValue* found = table->hash.Find(key)) return *found;
    }
    return nilValue;
}

const LuaValue& LuaTable::GetFromFallbacks(LuaValue key) const {
    key = LuaNormalizeKey(key);
    const LuaTable* table = fallback;
    for (uint32_t links = 1; table && links <= LuaMaxFallbackChain; ++links, table = table->fallback)
        if (const LuaValue* found = table->hash.FindNormalized(key)) return *found;
    return nilValue;
}

void LuaTable::GrowArray(uint32_t newSize) {
    if (array.capacity() < newSize) array.reserve(std::max<uint32_t>(newSize, minimumArrayCapacity));
    array.resize(newSize);
    // Integral number keys that now fall inside the array move out of the hash part.
    for (uint32_t position = 0; position < hash.NodeEnd() && hash.Size() != 0; ++position) {
        LuaTableHash::Node& node = hash.NodeAt(position);
        int32_t n;
        if (node.key.IsNumber() && LuaNumberToIndex(node.key.AsNumber(), n) && n >= 1 &&
            static_cast<uint32_t>(n) <= newSize) {
            array[n - 1] = node.value;
            hash.EraseAt(position);
        }
    }
}

void LuaTable::SetIntBeyondArray(int32_t n, LuaValue value) {
    uint32_t size = ArraySize();
    int64_t reach = size == 0 ? 32 : 2 * static_cast<int64_t>(size);
    // Past the largest array part, keys go to the hash part: a script doubling its keys cannot make
    // an array part of unbounded size with a few stores.
    if (n < 1 || n > reach || n > static_cast<int64_t>(LuaMaxArraySize)) {
        LuaValue key = LuaValue::Number(static_cast<float>(n));
        if (value.IsNil())
            hash.Erase(key);
        else
            hash.Slot(key) = value;
        return;
    }
    GrowArray(std::max(2 * size, static_cast<uint32_t>(n)));
    array[n - 1] = value;
}

void LuaTable::Set(LuaValue key, LuaValue value) {
    if (key.IsNil()) return;
    int32_t n;
    if (key.IsNumber() && LuaNumberToIndex(key.AsNumber(), n)) {
        SetInt(n, value);
        return;
    }
    if (value.IsNil())
        hash.Erase(key);
    else
        hash.Slot(key) = value;
}

int LuaTable::NextArray(int32_t i, LuaValue& key, LuaValue& out) const {
    uint32_t size = ArraySize();
    for (int64_t position = std::max<int64_t>(i, 0); position < size; ++position) {
        if (!array[position].IsNil()) {
            key = LuaValue::Number(static_cast<float>(position + 1));
            out = array[position];
            return 1;
        }
    }
    bool namedElement = i >= 1 && static_cast<uint32_t>(i) <= size && !array[i - 1].IsNil();
    return namedElement ? -1 : 0;
}

bool LuaTable::NextHash(LuaValue& key, LuaValue& out) const {
    int64_t position = 0;
    if (!key.IsNil()) {
        int64_t found = hash.FindPosition(key);
        if (found < 0) return false;
        position = found + 1;
    }
    for (; position < hash.NodeEnd(); ++position) {
        const LuaTableHash::Node& node = hash.NodeAt(static_cast<uint32_t>(position));
        if (!node.key.IsNil()) {
            key = node.key;
            out = node.value;
            return true;
        }
    }
    return false;
}

bool LuaTable::Next(LuaValue& key, LuaValue& out) const {
    int32_t i = 0;
    if (key.IsNil() || (key.IsNumber() && LuaNumberToIndex(key.AsNumber(), i) && i >= 1)) {
        int found = NextArray(i, key, out);
        if (found == 1) return true;
        if (found == -1) key = LuaValue{};
    }
    return NextHash(key, out);
}

void LuaTable::Reset() {
    mark = 0;
    if (array.capacity() > keptCapacity)
        array.release();
    else
        array.clear();
    hash.Clear();
    readOnly = 0;
    strict = 0;
    cursor = LuaValue{};
    fallback = nullptr;
}

uint32_t LuaTable::Count() const {
    uint32_t count = hash.Size();
    for (const LuaValue& value : array)
        count += value.IsNil() ? 0 : 1;
    return count;
}

void LuaTable::CopyDeep(LuaGlobalState& global, LuaTable& destination, const LuaTable& source,
                        CopyMap& copied) {
    // An explicit work list instead of recursion: a deeply nested table cannot exhaust the C stack.
    std::vector<std::pair<const LuaTable*, LuaTable*>> pending{{&source, &destination}};
    copied.emplace(source.index, destination.index);
    auto copyOf = [&](LuaValue value) {
        if (!value.IsTable()) return value;
        auto [entry, isNew] = copied.emplace(value.payload, 0u);
        if (isNew) {
            LuaTable& copy = global.NewTable();
            entry->second = copy.index;
            pending.emplace_back(global.Table(value.payload), &copy);
        }
        return LuaValue::Table(entry->second);
    };
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        to->array.resize(from->array.size());
        for (size_t k = 0; k < from->array.size(); ++k)
            to->array[k] = copyOf(from->array[k]);
        for (uint32_t position = 0; position < from->hash.NodeEnd(); ++position) {
            const LuaTableHash::Node& node = from->hash.NodeAt(position);
            if (!node.key.IsNil()) to->hash.Slot(node.key) = copyOf(node.value);
        }
    }
}
