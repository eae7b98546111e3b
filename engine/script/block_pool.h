// Size-class pools for small script blocks (strings, tables, hash parts): freed blocks are reused by
// their class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Scripts make and drop short strings and small tables at a high rate, which the general allocator
// serves slowly. Each class (16-byte steps up to `largestBlock`) cuts its blocks from its own 64 KiB
// chunks; every chunk keeps the list of its freed blocks, and the chunks with a free block are
// listed per class. ReleaseEmptyChunks (after each collection) gives back the chunks whose blocks
// were all free at that collection and the four before, but one per class: memory comes back once
// blocks stay dead, while a script whose live blocks rise and fall keeps its chunks (new memory
// costs a page fault per page on first use; after only two such collections, a script that drops
// all its objects now and then gave back and fetched again a third of its chunks each time).
// Users pick their own bound at or below `largestBlock` and take larger blocks elsewhere.
// Block addresses never reach anything observable: strings and tables are named by their slot index.
class LuaBlockPool {
public:
    static constexpr size_t largestBlock = 1024;
    // An empty chunk goes back at the release that finds it empty this many times in a row.
    static constexpr uint32_t releasesToReturn = 5;

    LuaBlockPool() = default;
    ~LuaBlockPool();
    LuaBlockPool(const LuaBlockPool&) = delete;
    LuaBlockPool& operator=(const LuaBlockPool&) = delete;

    // A block of at least `bytes` (1 .. largestBlock); throws std::bad_alloc when none can be had.
    void* Allocate(size_t bytes);
    // A block from Allocate.
    void Free(void* block);
    void ReleaseEmptyChunks();
    // Chunks held, for tests.
    size_t ChunkCount() const { return chunks_.size(); }

    // An estimate that the users of this pool count their storage in (null: none); the pool itself
    // does not touch it. The table parts of a global state count theirs in its collector estimate.
    uint32_t* counted = nullptr;

private:
    static constexpr size_t granularity = 16;
    static constexpr size_t chunkBytes = 65536; // also the chunks' alignment
    static constexpr size_t classCount = largestBlock / granularity;

    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        uint32_t live;      // blocks handed out and not freed
        uint32_t sizeClass; // blocks of (sizeClass + 1) * granularity bytes
        FreeBlock* free;    // freed blocks of this chunk
        char* cursor;       // the part never handed out starts here
        Chunk* previous;    // neighbours in the class's list of chunks with room
        Chunk* next;
        bool listed;
        uint32_t emptyReleases; // releases in a row that found it empty
    };
    static constexpr size_t headerBytes = 64;
    static_assert(sizeof(Chunk) <= headerBytes);
    struct SizeClass {
        Chunk* withRoom = nullptr; // chunks with a free or never-used block
        bool hasEmpty = false;     // a chunk is empty or became empty since the last release
    };

    static Chunk* ChunkOf(void* block);
    Chunk* NewChunk(uint32_t sizeClass);
    static void FreeChunk(Chunk* chunk);
    void Link(Chunk* chunk);
    void Unlink(Chunk* chunk);

    std::array<SizeClass, classCount> classes_{};
    std::vector<Chunk*> chunks_;
};
