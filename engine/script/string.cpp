// String hashing, interning into the global state's string table, and number text.
#include "script/string.h"

#include "script/global_state.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

uint32_t LuaHashText(const char* text, size_t length) {
    uint32_t l = static_cast<uint32_t>(length);
    uint32_t h = l;
    size_t step = (length >> 5) + 1;
    for (size_t i = length; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(text[i - 1]));
    return h;
}

uint32_t LuaHashString(const char* text) {
    return LuaHashText(text, std::strlen(text));
}

namespace {
// Little-endian reads of 8 and 4 bytes, whatever the machine's order.
uint64_t Read64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}
uint64_t Read32(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    return w;
}
constexpr uint64_t mixFactor = 0x9fb21c651e98df25ull;
uint64_t Mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * mixFactor;
    return h ^ (h >> 29);
}
// Strings up to this size (header and text) come from the pool; longer ones are rarer and live long.
constexpr size_t pooledStringBytes = 256;
static_assert(pooledStringBytes <= LuaBlockPool::largestBlock);
} // namespace

uint32_t LuaInternKey(const char* text, size_t length) {
    uint64_t h = 0x243f6a8885a308d3ull ^ (length * mixFactor);
    if (length > 32) {
        // Four independent lanes over 32-byte blocks: built texts run to hundreds of bytes, and one
        // chain of multiplies would make interning them wait on its latency byte block by block.
        // Named scalars, not an array: the vectoriser would turn the lanes into emulated 64-bit
        // vector multiplies, which are slower than four scalar ones.
        uint64_t a = h, b = h ^ 0x13198a2e03707344ull, c = h ^ 0xa4093822299f31d0ull,
                 d = h ^ 0x082efa98ec4e6c89ull;
        size_t i = 0;
        for (; i + 32 < length; i += 32) {
            a = Mix(a, Read64(text + i));
            b = Mix(b, Read64(text + i + 8));
            c = Mix(c, Read64(text + i + 16));
            d = Mix(d, Read64(text + i + 24));
        }
        // The last 32 bytes, overlapping the loop's last block.
        const char* tail = text + length - 32;
        a = Mix(a, Read64(tail));
        b = Mix(b, Read64(tail + 8));
        c = Mix(c, Read64(tail + 16));
        d = Mix(d, Read64(tail + 24));
        h = Mix(Mix(Mix(a, b), c), d);
    } else if (length >= 8) {
        size_t i = 0;
        for (; i + 8 < length; i += 8)
            h = Mix(h, Read64(text + i));
        h = Mix(h, Read64(text + length - 8)); // the last eight bytes, overlapping the loop's last
    } else if (length >= 4) {
        h = Mix(h, Read32(text) << 32 | Read32(text + length - 4));
    } else if (length > 0) {
        uint64_t bytes = static_cast<unsigned char>(text[0]) << 16 |
                         static_cast<unsigned char>(text[length >> 1]) << 8 |
                         static_cast<unsigned char>(text[length - 1]);
        h = Mix(h, bytes);
    }
    h = (h ^ (h >> 32)) * mixFactor;
    return static_cast<uint32_t>(h >> 32);
}

int LuaStringCompare(const LuaString& a, const LuaString& b) {
    uint32_t common = a.length < b.length ? a.length : b.length;
    int byBytes = std::memcmp(a.Text(), b.Text(), common);
    if (byBytes != 0) return byBytes;
    return a.length < b.length ? -1 : (a.length == b.length ? 0 : 1);
}

size_t LuaFormatNumberForApi(float number, char (&out)[LuaApiNumberBufferSize]) {
    int n = std::snprintf(out, sizeof out, "%.5g", static_cast<double>(number));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

size_t LuaFormatNumberForConcat(float number, char* out) {
    // Whole numbers that both forms print as plain digits ("%g" below 100000 down to -99999,
    // "%.0f" from 100000 on) are written directly: concatenating counters is common and printf is
    // slow. Negative zero and numbers of -100000 and below keep printf ("-0", "-1e+05").
    if (number > -100000.0f && number < 2147483648.0f && !(number == 0.0f && std::signbit(number))) {
        int64_t whole = static_cast<int64_t>(number);
        if (static_cast<float>(whole) == number) {
            char digits[24];
            size_t count = 0;
            uint64_t magnitude = whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
            do {
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            size_t length = 0;
            if (whole < 0) out[length++] = '-';
            while (count > 0)
                out[length++] = digits[--count];
            out[length] = '\0';
            return length;
        }
    }
    const char* format = number < 100000.0f ? "%g" : "%.0f";
    int n = std::snprintf(out, LuaConcatNumberBufferSize, format, static_cast<double>(number));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

bool LuaTextToNumber(const char* text, float& out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text) return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0') return false;
    out = static_cast<float>(value);
    return true;
}

bool LuaValueToText(LuaGlobalState& global, LuaValue& value) {
    switch (value.tag) {
    case LuaTagString:
        return true;
    case LuaTagNumber: {
        char text[LuaConcatNumberBufferSize];
        size_t length = LuaFormatNumberForConcat(value.AsNumber(), text);
        value = LuaValue::String(global.NewString(text, length));
        return true;
    }
    case LuaTagBoolean:
        value = LuaValue::String(global.NewStringFromText(value.payload ? "true" : "false"));
        return true;
    default:
        return false;
    }
}

uint32_t LuaGlobalState::NewString(const char* text, size_t length) {
    // Only the bucket key is worked out for a lookup; the stored hash only for a new string.
    uint32_t key = LuaInternKey(text, length);
    for (const LuaString* s = stringBuckets_[key & (stringBuckets_.size() - 1)]; s; s = s->next)
        if (s->key == key && s->length == length && std::memcmp(s->Text(), text, length) == 0)
            return s->index;
    return CreateString(text, length, key);
}

uint32_t LuaGlobalState::NewStringFromText(const char* text) {
    return NewString(text, std::strlen(text));
}

uint32_t LuaGlobalState::CreateString(const char* text, size_t length, uint32_t key) {
    // Room for the new string's hint first, so a failure leaves nothing half made.
    if (stringNodeHints_.size() <= strings_.End()) stringNodeHints_.resize(strings_.End() + 1);
    void* memory = AllocateStringBlock(length);
    LuaString* s = static_cast<LuaString*>(memory);
    s->mark = 0;
    s->reserved = 0;
    s->hash = LuaHashText(text, length);
    s->length = static_cast<uint32_t>(length);
    s->key = key;
    if (length) std::memcpy(s->Text(), text, length);
    s->Text()[length] = '\0';
    s->index = strings_.Add(s);
    LuaString*& head = stringBuckets_[key & (stringBuckets_.size() - 1)];
    s->next = head;
    head = s;
    allocatedBytes_ += LuaStringCountedBytes(s->length);
    if (strings_.Count() > stringBuckets_.size() && stringBuckets_.size() < 0x3ffffffeu)
        ResizeStrings(static_cast<uint32_t>(stringBuckets_.size() * 2));
    return s->index;
}

void LuaGlobalState::ResizeStrings(uint32_t bucketCount) {
    std::vector<LuaString*> buckets(bucketCount, nullptr);
    // Re-link bucket by bucket, each chain in order, so the new chains are a function of the old.
    for (LuaString* head : stringBuckets_) {
        for (LuaString* s = head; s;) {
            LuaString* next = s->next;
            LuaString*& newHead = buckets[s->key & (bucketCount - 1)];
            s->next = newHead;
            newHead = s;
            s = next;
        }
    }
    stringBuckets_.swap(buckets);
}

void* LuaGlobalState::AllocateStringBlock(size_t length) {
    size_t bytes = sizeof(LuaString) + length + 1;
    if (bytes <= pooledStringBytes) return stringBlocks_.Allocate(bytes);
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void LuaGlobalState::ReleaseStringBlock(LuaString* s) {
    // The length alone says where the block came from.
    if (sizeof(LuaString) + s->length + 1 <= pooledStringBytes)
        stringBlocks_.Free(s);
    else
        std::free(s);
}

void LuaGlobalState::FreeString(LuaString* s) {
    allocatedBytes_ -= LuaStringCountedBytes(s->length);
    strings_.Remove(s->index);
    ReleaseStringBlock(s);
}

uint32_t LuaGlobalState::NumberToString(float number) {
    char text[LuaApiNumberBufferSize];
    size_t length = LuaFormatNumberForApi(number, text);
    return NewString(text, length);
}

const char* LuaGlobalState::NumberToString(LuaValue& value) {
    if (value.IsNumber()) value = LuaValue::String(NumberToString(value.AsNumber()));
    return value.IsString() ? String(value.payload)->Text() : "";
}
