// The size-class pools behind short strings: distinct blocks, reuse, and chunks that go back.
#include "script/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Block {
    unsigned char* memory;
    size_t bytes;
};

TEST(LuaBlockPoolTest, BlocksAreDistinctAlignedAndKeepTheirBytes) {
    LuaBlockPool pool;
    std::vector<Block> blocks;
    for (size_t n = 0; n < 20000; ++n) {
        size_t bytes = 1 + n * 7 % LuaBlockPool::largestBlock;
        auto* memory = static_cast<unsigned char*>(pool.Allocate(bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
        std::memset(memory, static_cast<int>(n & 0xff), bytes);
        blocks.push_back({memory, bytes});
    }
    std::set<unsigned char*> distinct;
    for (size_t n = 0; n < blocks.size(); ++n) {
        distinct.insert(blocks[n].memory);
        for (size_t i = 0; i < blocks[n].bytes; ++i)
            ASSERT_EQ(blocks[n].memory[i], n & 0xff) << n;
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (const Block& block : blocks)
        pool.Free(block.memory);
}

TEST(LuaBlockPoolTest, FreedBlocksAreReusedAndEmptyChunksGoBack) {
    LuaBlockPool pool;
    std::vector<void*> blocks;
    for (int n = 0; n < 50000; ++n)
        blocks.push_back(pool.Allocate(48));
    size_t chunksAtPeak = pool.ChunkCount();
    ASSERT_GT(chunksAtPeak, 10u);

    // Half freed: every chunk still holds live blocks, so nothing goes back, and the freed blocks
    // serve the next requests without new chunks.
    for (size_t n = 0; n < blocks.size(); n += 2)
        pool.Free(blocks[n]);
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.ChunkCount(), chunksAtPeak);
    for (size_t n = 0; n < blocks.size(); n += 2)
        blocks[n] = pool.Allocate(40); // the same class
    EXPECT_EQ(pool.ChunkCount(), chunksAtPeak);

    // All freed: the chunks stay through the releases before the last one, so blocks made again in
    // the next collections find them; after the last release without use one spare stays.
    for (void* block : blocks)
        pool.Free(block);
    for (uint32_t n = 1; n < LuaBlockPool::releasesToReturn; ++n) {
        pool.ReleaseEmptyChunks();
        EXPECT_EQ(pool.ChunkCount(), chunksAtPeak);
    }
    void* reused = pool.Allocate(48); // one chunk in use again: its count starts over
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.ChunkCount(), 2u);
    // That chunk only just became empty: it stays as the spare and the older idle one goes.
    pool.Free(reused);
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.ChunkCount(), 1u);
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.ChunkCount(), 1u);
    void* again = pool.Allocate(33);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    pool.Free(again);
}

} // namespace
