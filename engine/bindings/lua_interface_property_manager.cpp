// Member tables of the engine's script classes.
#include "bindings/lua_interface_property_manager.h"

#include "bindings/script_binding_helpers.h"
#include "script/state.h"
#include "script/string.h"

#include <cstring>

// Bindings that do not override the setter end up here, directly or through
// CLuaBind_Value::SetValue, so assigning to them raises.
void CLuaBind_Value_Base::Set(LuaState& state, void*, const char* member, const char* className) {
    LuaRaiseReadOnlyMember(state, member, className);
}

int LuaInterfacePropertyManagerBase::GetMember(LuaState& state, void* object, const LuaString& key,
                                               const char* className) const {
    const LuaClassEntry* row = Find(key);
    if (!row) return -1;
    if (row->method)
        state.PushCFunction(row->method);
    else
        row->member->Get(state, object, key.Text(), className);
    // The count of pushed values: one C function for a method row, or the one value that Get must
    // push.
    return 1;
}

bool LuaInterfacePropertyManagerBase::SetMember(LuaState& state, void* object, const LuaString& key,
                                                const char* className) const {
    const LuaClassEntry* row = Find(key);
    if (!row) return false;
    // The raise does not return, which keeps a method row, whose member pointer is null, from
    // reaching the call below.
    if (row->method) LuaRaiseReadOnlyMember(state, key.Text(), className);
    row->member->Set(state, object, key.Text(), className);
    return true;
}

void LuaInterfacePropertyManagerBase::Add(const LuaClassEntry& entry) {
    Insert(LuaHashString(entry.name), entry);
}

void LuaInterfacePropertyManagerBase::Add(std::span<const LuaClassEntry> entries) {
    for (const LuaClassEntry& entry : entries)
        Add(entry);
}

std::vector<const char*> LuaInterfacePropertyManagerBase::Names() const {
    std::vector<const char*> names;
    for (const Entry& entry : order_)
        names.push_back(entry.row.name);
    return names;
}

// Run this before adding the class's own rows: a row copied later replaces one of the same name,
// so the base would override the class. The stored hashes are reused.
void LuaInterfacePropertyManagerBase::InheritBindings(const LuaInterfacePropertyManagerBase& other) {
    for (const Entry& entry : other.order_)
        Insert(entry.hash, entry.row);
}

// Keeps one entry per name in the buckets, which Find reads, and a twin in order_, which Names,
// Size and InheritBindings read.
void LuaInterfacePropertyManagerBase::Insert(uint32_t hash, const LuaClassEntry& row) {
    // Different hashes can share a bucket, as 5 and 69 both land in bucket 5, so the name decides
    // whether the key exists.
    for (Entry& entry : buckets_[hash % bucketCount])
        if (std::strcmp(entry.row.name, row.name) == 0) {
            // Both copies must change together, or lookups and inheritance would disagree. The
            // entry keeps its place in the order, and its hash and length still fit because the
            // name is equal.
            entry.row = row;
            for (Entry& ordered : order_)
                if (std::strcmp(ordered.row.name, row.name) == 0) ordered.row = row;
            return;
        }
    const auto length = static_cast<uint32_t>(std::strlen(row.name));
    buckets_[hash % bucketCount].push_back(Entry{hash, length, row});
    order_.push_back(Entry{hash, length, row});
}

namespace {
// Member names are short: an inline loop beats a library call on every script member access.
bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The loop ends at the first difference or at the end of a, so equality here means both names
    // ended: "ab" against "abc" compares a zero byte with 'c'.
    return *a == *b;
}

template <class Word> bool SameWord(const char* a, const char* b) {
    Word x, y;
    // Copying the bytes avoids reading a word through a pointer that may not be aligned for it.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// Whether n bytes agree, compared a word at a time; the last word of each part overlaps the one
// before it, so no byte past the n is read.
bool SameBytes(const char* a, const char* b, uint32_t n) {
    if (n >= 8) {
        // With n = 11 the loop compares bytes 0 to 7 and the last word bytes 3 to 10; with n = 8
        // the loop does not run and the last word covers everything.
        for (uint32_t i = 0; i + 8 < n; i += 8)
            if (!SameWord<uint64_t>(a + i, b + i)) return false;
        return SameWord<uint64_t>(a + n - 8, b + n - 8);
    }
    // With n = 6 the two words cover bytes 0 to 3 and 2 to 5.
    if (n >= 4) return SameWord<uint32_t>(a, b) && SameWord<uint32_t>(a + n - 4, b + n - 4);
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
} // namespace

// The hash must come from LuaHashString, as in Add, or an existing name is not found. The returned
// pointer leads into a bucket and may dangle after a later insertion.
const LuaClassEntry* LuaInterfacePropertyManagerBase::Find(uint32_t hash, const char* name) const {
    for (const Entry& entry : buckets_[hash % bucketCount])
        if (entry.hash == hash && SameName(entry.row.name, name)) return &entry.row;
    return nullptr;
}

const LuaClassEntry* LuaInterfacePropertyManagerBase::Find(const LuaString& key) const {
    // The lengths must agree before the bytes are compared, because SameBytes reads key.length
    // bytes from both names.
    for (const Entry& entry : buckets_[key.hash % bucketCount])
        if (entry.hash == key.hash && entry.length == key.length &&
            SameBytes(entry.row.name, key.Text(), key.length))
            return &entry.row;
    return nullptr;
}
