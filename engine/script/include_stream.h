// One source being read by the lexer: an included file (or the main chunk) with its stack of file-name
// overrides and its stack of text buffers (the file's text with macro expansions pushed on top).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct LuaTextBuffer {
    const char* begin;
    const char* position;
    const char* end;
    bool owned; // the file's bytes from the file opener, freed with std::free
};

// The file name a line of text is reported under and the line counter that goes with it.
struct LuaFileLine {
    uint32_t name; // interned string index
    int32_t line;
};

struct LuaIncludeStream {
    std::vector<LuaFileLine> names;     // bottom: the file itself; #pushfilename pushes more
    std::vector<LuaTextBuffer> buffers; // bottom: the file's text; macro expansions on top
    std::string directory;              // quoted includes resolve against it

    LuaIncludeStream() = default;
    LuaIncludeStream(const LuaIncludeStream&) = delete;
    LuaIncludeStream& operator=(const LuaIncludeStream&) = delete;
    ~LuaIncludeStream() {
        for (LuaTextBuffer& buffer : buffers)
            if (buffer.owned) std::free(const_cast<char*>(buffer.begin));
    }
};
