// The decoder's data source over a music file in memory.
#include "audio/music_memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

size_t MusicMemoryRead(void* destination, size_t size, size_t count, void* file) {
    MusicMemoryFile& memory = *static_cast<MusicMemoryFile*>(file);
    const uint64_t left = memory.bytes.size() - memory.position;
    // size x count may not fit; what is wanted is at most what is left anyway.
    const uint64_t wanted = (size != 0 && count > left / size) ? left : static_cast<uint64_t>(size) * count;
    const uint64_t copied = std::min(wanted, left);
    if (copied > 0) std::memcpy(destination, memory.bytes.data() + memory.position, copied);
    memory.position += copied;
    return static_cast<size_t>(copied);
}

int MusicMemorySeek(void* file, int64_t offset, int whence) {
    MusicMemoryFile& memory = *static_cast<MusicMemoryFile*>(file);
    const int64_t size = static_cast<int64_t>(memory.bytes.size());
    int64_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(memory.position);
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return -1;
    }
    // Clamp before adding, so a huge offset cannot overflow.
    const int64_t target = offset < -base ? 0 : (offset > size - base ? size : base + offset);
    memory.position = static_cast<uint64_t>(target);
    return 0;
}

long MusicMemoryTell(void* file) {
    return static_cast<long>(static_cast<MusicMemoryFile*>(file)->position);
}

int MusicMemoryClose(void* file) {
    delete static_cast<MusicMemoryFile*>(file);
    return 0;
}
