// Interned script strings, their hash, and the fixed conversions between numbers and text.
#pragma once

#include <cstddef>
#include <cstdint>

// A header followed by the characters and a NUL; counted as length + 28 bytes whatever the
// header's size on this machine.
struct LuaString {
    uint32_t mark;     // bit 0: collector mark
    uint32_t index;    // own slot in the global state's string table
    LuaString* next;   // next string in the same bucket (a direct link: interning walks it hot)
    uint16_t reserved; // 1 .. 23 for the reserved words, else 0
    uint32_t hash;
    uint32_t length;
    uint32_t key; // the string table's bucket key (LuaInternKey), in what was padding

    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

constexpr uint32_t LuaStringCountedBytes(uint32_t length) {
    return length + 28;
}

// The string table's hash: walks the text backwards in steps of (length >> 5) + 1.
uint32_t LuaHashText(const char* text, size_t length);
// The same over a NUL-terminated text.
uint32_t LuaHashString(const char* text);
// The key that picks a string's bucket when interning: mixes every byte, eight at a time, where the
// hash above samples long texts (which then collide when they differ only near their start, as
// texts built by appending do). Independent of byte order, so it is the same on every peer.
uint32_t LuaInternKey(const char* text, size_t length);

// Byte order of two strings: unsigned bytes of the common prefix, then the shorter first.
int LuaStringCompare(const LuaString& a, const LuaString& b);

// The API form: "%.5g". Returns the length written into `out`.
constexpr size_t LuaApiNumberBufferSize = 32;
size_t LuaFormatNumberForApi(float number, char (&out)[LuaApiNumberBufferSize]);
// The concatenation form: "%g" below 100000, "%.0f" otherwise. The largest floats print 39 digits,
// so the buffer holds the longest form with room to spare.
// `out` has room for LuaConcatNumberBufferSize bytes: concatenation writes straight into its result.
constexpr size_t LuaConcatNumberBufferSize = 64;
size_t LuaFormatNumberForConcat(float number, char* out);

class LuaGlobalState;
struct LuaValue;
// The concatenation conversion: a number (concatenation form) or a boolean ("true", "false") is
// replaced in place by its interned text; strings stay; false for every other type.
bool LuaValueToText(LuaGlobalState& global, LuaValue& value);

// A numeral as the lexer reads it: strtod rules, trailing white space allowed, anything else after
// the number fails; the result is rounded to a float.
bool LuaTextToNumber(const char* text, float& out);
