// A music file held whole in memory, and the read, seek, tell and close calls the decoder reads it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MusicMemoryFile {
    std::vector<uint8_t> bytes;
    // 0 .. the size of bytes.
    uint64_t position = 0;
};

// The decoder's callbacks over a MusicMemoryFile; close deletes it.
size_t MusicMemoryRead(void* destination, size_t size, size_t count, void* file);
// whence: SEEK_SET, SEEK_CUR or SEEK_END; the position is clamped to the file; -1 for another whence.
int MusicMemorySeek(void* file, int64_t offset, int whence);
long MusicMemoryTell(void* file);
int MusicMemoryClose(void* file);
