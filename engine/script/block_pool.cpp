// Size-class pools: cutting blocks from chunks, their reuse and the return of empty chunks.
#include "script/block_pool.h"

#include <algorithm>
#include <new>

// Serves small blocks by size class from aligned chunks, whose header is found by masking a
// block's address, so Free needs no size. Allocate takes from the first chunk listed for the
// class; a chunk leaves that list when it is full and returns with its next freed block. The
// chunks_ vector owns every chunk, listed or not, so destroying the pool ends all blocks still
// handed out.
LuaBlockPool::~LuaBlockPool() {
    for (Chunk* chunk : chunks_)
        FreeChunk(chunk);
}

LuaBlockPool::Chunk* LuaBlockPool::ChunkOf(void* block) {
    // Clears the low 16 bits, which gives the chunk's start because chunks are aligned to their
    // size: 0x2A1340 becomes 0x2A0000.
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{chunkBytes} - 1));
}

void LuaBlockPool::FreeChunk(Chunk* chunk) {
    ::operator delete (chunk, std::align_val_t{chunkBytes});
}

LuaBlockPool::Chunk* LuaBlockPool::NewChunk(uint32_t sizeClass) {
    chunks_.reserve(chunks_.size() + 1); // throws, if at all, before the chunk is made
    // Through operator new, so running out of memory here looks like it does everywhere else.
    void* memory = ::operator new (chunkBytes, std::align_val_t{chunkBytes});
    Chunk* chunk = new (memory)
        Chunk{0, sizeClass, nullptr, static_cast<char*>(memory) + headerBytes, nullptr, nullptr, false, 0};
    chunks_.push_back(chunk);
    Link(chunk);
    return chunk;
}

void LuaBlockPool::Link(Chunk* chunk) {
    Chunk*& head = classes_[chunk->sizeClass].withRoom;
    chunk->previous = nullptr;
    chunk->next = head;
    if (head) head->previous = chunk;
    head = chunk;
    chunk->listed = true;
}

// The chunk's own links stay as they were; Link sets both again.
void LuaBlockPool::Unlink(Chunk* chunk) {
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        classes_[chunk->sizeClass].withRoom = chunk->next;
    if (chunk->next) chunk->next->previous = chunk->previous;
    chunk->listed = false;
}

void* LuaBlockPool::Allocate(size_t bytes) {
    // Sizes 1 to 16 give class 0, 17 gives 1 and 1024 gives 63, the last. Zero must not be passed:
    // the subtraction would wrap to a huge index.
    uint32_t sizeClass = static_cast<uint32_t>((bytes - 1) / granularity);
    Chunk* chunk = classes_[sizeClass].withRoom;
    if (!chunk) chunk = NewChunk(sizeClass);
    const size_t blockBytes = (sizeClass + 1) * granularity;
    char* const end = reinterpret_cast<char*>(chunk) + chunkBytes;
    void* block;
    if (chunk->free) {
        block = chunk->free;
        chunk->free = chunk->free->next;
    } else {
        block = chunk->cursor;
        chunk->cursor += blockBytes;
    }
    ++chunk->live;
    chunk->emptyReleases = 0;
    // A chunk of 1024-byte blocks holds 63: after the last one 65536 - 64 - 63 * 1024 = 960 bytes
    // remain, too few for another, so it leaves the list.
    if (!chunk->free && static_cast<size_t>(end - chunk->cursor) < blockBytes) Unlink(chunk);
    return block;
}

void LuaBlockPool::Free(void* block) {
    Chunk* chunk = ChunkOf(block);
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    // The link is written into the freed block itself, overwriting its first bytes.
    freed->next = chunk->free;
    chunk->free = freed;
    if (!chunk->listed) Link(chunk);
    if (--chunk->live == 0) classes_[chunk->sizeClass].hasEmpty = true;
}

void LuaBlockPool::ReleaseEmptyChunks() {
    bool released = false;
    for (SizeClass& sizeClass : classes_) {
        if (!sizeClass.hasEmpty) continue;
        sizeClass.hasEmpty = false;
        bool spareKept = false;
        for (Chunk* chunk = sizeClass.withRoom; chunk;) {
            Chunk* next = chunk->next;
            if (chunk->live == 0) {
                if (chunk->emptyReleases < releasesToReturn) ++chunk->emptyReleases;
                // With two chunks empty through five releases, both reach the limit at the fifth:
                // the first in the list stays as the spare and the second goes.
                if (chunk->emptyReleases == releasesToReturn && spareKept) {
                    // Must come before the class is overwritten, as Unlink uses it to find the
                    // list head.
                    Unlink(chunk);
                    chunk->sizeClass = classCount; // marks it for the release below
                    released = true;
                } else {
                    // Looked at again by the next release until it may go.
                    if (chunk->emptyReleases < releasesToReturn) sizeClass.hasEmpty = true;
                    spareKept = true;
                }
            }
            chunk = next;
        }
    }
    if (!released) return;
    // The predicate runs once per chunk, so freeing inside it releases each marked chunk exactly
    // once.
    std::erase_if(chunks_, [](Chunk* chunk) {
        if (chunk->sizeClass != classCount) return false;
        FreeChunk(chunk);
        return true;
    });
}
