// The script value: a 32-bit tag and a 32-bit payload, raw equality and the form of table keys.
//
// Design note: how an 8-byte value names objects on a 64-bit machine.
// - A LuaValue is {tag, payload}, both 32 bits; it must stay 8 bytes (asserted below).
// - Numbers keep their float bits in the payload; booleans 0 or 1; handles (tag 2) and object IDs of
//   registered classes stay plain words that the script engine never dereferences.
// - Strings, tables, script closures and prototypes are collectable objects. Their payload is an
//   index into the owning LuaGlobalState's object table of that kind (LuaObjectTable, in
//   object_table.h); a freed index goes onto that table's free list and is reused.
// - C functions are interned into the global state's C-function table; the payload is its index.
// - Engine payloads of registered classes that were pointers (templates, players, resources, and
//   points and locations inside objects) go through LuaEngineHandles (engine_handles.h): the word
//   names a slot with a generation count, so a value whose storage died resolves to null, which
//   the binding turns into a script error instead of reading freed memory.
// - Index 0 of every table means "none", so a zeroed payload never names a live object.
// Nothing observable (hashing, iteration or sort order) depends on a heap address: table iteration
// follows insertion order (table.h), and indices are handed out in the deterministic order in which
// objects are made and swept.
#pragma once

#include "stx/number_cast.h"

#include <bit>
#include <cstdint>

enum LuaTag : uint32_t {
    LuaTagNil = 0,
    LuaTagBoolean = 1,
    LuaTagHandle = 2,
    LuaTagNumber = 3,
    LuaTagString = 4,
    LuaTagTable = 5,
    LuaTagFunction = 6,
    LuaTagCFunction = 7,
    LuaTagFirstClass = 8, // 8 + index in the LuaUserTypeRegistry
};

struct LuaValue {
    uint32_t tag = LuaTagNil;
    uint32_t payload = 0;

    static constexpr LuaValue Nil() { return {}; }
    static constexpr LuaValue Boolean(bool b) { return {LuaTagBoolean, b ? 1u : 0u}; }
    static constexpr LuaValue Handle(uint32_t word) { return {LuaTagHandle, word}; }
    static constexpr LuaValue Number(float f) { return {LuaTagNumber, std::bit_cast<uint32_t>(f)}; }
    static constexpr LuaValue String(uint32_t index) { return {LuaTagString, index}; }
    static constexpr LuaValue Table(uint32_t index) { return {LuaTagTable, index}; }
    static constexpr LuaValue Function(uint32_t index) { return {LuaTagFunction, index}; }
    static constexpr LuaValue CFunction(uint32_t index) { return {LuaTagCFunction, index}; }

    constexpr bool IsNil() const { return tag == LuaTagNil; }
    constexpr bool IsNumber() const { return tag == LuaTagNumber; }
    constexpr bool IsString() const { return tag == LuaTagString; }
    constexpr bool IsTable() const { return tag == LuaTagTable; }
    constexpr float AsNumber() const { return std::bit_cast<float>(payload); }
    // False for nil and false, true for everything else.
    constexpr bool IsTrue() const { return tag > LuaTagBoolean || (tag == LuaTagBoolean && payload != 0); }
};
static_assert(sizeof(LuaValue) == 8, "script values must stay 8 bytes");

// Same tag and either both nil, equal numbers (float equality) or the same payload.
constexpr bool LuaRawEqual(LuaValue a, LuaValue b) {
    if (a.tag != b.tag) return false;
    if (a.tag == LuaTagNumber) return a.AsNumber() == b.AsNumber();
    return a.tag == LuaTagNil || a.payload == b.payload;
}

// The integer of a number with an integral value inside the 32-bit range; false for fractions,
// infinities and NaN (the range test rejects them before any conversion happens).
inline bool LuaNumberToIndex(float number, int32_t& out) {
    if (!(number >= -2147483648.0f && number < 2147483648.0f)) return false;
    // Inside the range the conversion is exact in its integer part: no saturation needed, and this
    // runs on every table access with a number key.
    int32_t n = static_cast<int32_t>(number);
    if (static_cast<float>(n) != number) return false;
    out = n;
    return true;
}

// The form a key takes inside a hash part: -0 becomes +0 and every NaN one canonical NaN, so that
// key equality is exactly equality of tag and payload.
constexpr LuaValue LuaNormalizeKey(LuaValue key) {
    if (key.tag == LuaTagNumber) {
        float f = key.AsNumber();
        if (f == 0.0f) return LuaValue::Number(0.0f);
        if (f != f) return {LuaTagNumber, 0x7fc00000u};
    }
    return key;
}
