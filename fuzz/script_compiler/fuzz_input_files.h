// The fuzz input as a main chunk and the files it may include: segments split at NUL bytes; segment i
// (from 1) is the file "f<i>.fus" in any folder, so quoted includes from other folders find it too.
#pragma once

#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

inline std::vector<std::string>& Segments() {
    static std::vector<std::string> segments;
    return segments;
}

inline void SplitInput(const uint8_t* data, size_t size) {
    std::vector<std::string>& segments = Segments();
    segments.assign(1, std::string());
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            segments.emplace_back();
        else
            segments.back().push_back(static_cast<char>(data[i]));
    }
}

inline char* OpenSegment(const char* path, uint32_t& size) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (name[0] != 'f') return nullptr;
    char* end = nullptr;
    unsigned long index = std::strtoul(name + 1, &end, 10);
    if (end == name + 1 || std::strcmp(end, ".fus") != 0 || index == 0 || index >= Segments().size())
        return nullptr;
    const std::string& text = Segments()[index];
    size = static_cast<uint32_t>(text.size());
    char* bytes = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(bytes, text.data(), text.size());
    return bytes;
}

inline void IgnoreError(const char*) {}

// One state for the whole run; what a compilation leaves behind is collected after it.
inline LuaState& State() {
    static LuaState* state = [] {
        LuaDefaultErrorHook = &IgnoreError;
        auto* s = new LuaState();
        s->Open();
        s->global->fileOpener = &OpenSegment;
        return s;
    }();
    return *state;
}

} // namespace fuzz
