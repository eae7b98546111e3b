// String hashing, interning into the global state's string table, and number text.
#include "script/string.h"

#include "script/global_state.h"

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

size_t LuaFormatNumberForConcat(float number, char (&out)[LuaConcatNumberBufferSize]) {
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
    int n = std::snprintf(out, sizeof out, format, static_cast<double>(number));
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
    uint32_t h = LuaHashText(text, length);
    for (const LuaString* s = stringBuckets_[h & (stringBuckets_.size() - 1)]; s; s = s->next)
        if (s->hash == h && s->length == length && std::memcmp(s->Text(), text, length) == 0) return s->index;
    return CreateString(text, length, h);
}

uint32_t LuaGlobalState::NewStringFromText(const char* text) {
    return NewString(text, std::strlen(text));
}

uint32_t LuaGlobalState::CreateString(const char* text, size_t length, uint32_t hash) {
    void* memory = std::malloc(sizeof(LuaString) + length + 1);
    if (!memory) throw std::bad_alloc();
    LuaString* s = static_cast<LuaString*>(memory);
    s->mark = 0;
    s->reserved = 0;
    s->hash = hash;
    s->length = static_cast<uint32_t>(length);
    if (length) std::memcpy(s->Text(), text, length);
    s->Text()[length] = '\0';
    s->index = strings_.Add(s);
    LuaString*& head = stringBuckets_[hash & (stringBuckets_.size() - 1)];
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
            LuaString*& newHead = buckets[s->hash & (bucketCount - 1)];
            s->next = newHead;
            newHead = s;
            s = next;
        }
    }
    stringBuckets_.swap(buckets);
}

void LuaGlobalState::FreeString(LuaString* s) {
    allocatedBytes_ -= LuaStringCountedBytes(s->length);
    strings_.Remove(s->index);
    std::free(s);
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
