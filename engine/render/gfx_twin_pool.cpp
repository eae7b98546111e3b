// Size classes of 64 bytes, each filled a chunk of 128 blocks at a time.
#include "render/gfx_twin_pool.h"

#include <new>

void* GFXTwinPool::Allocate(std::size_t size) {
    const std::size_t sizeClass = ClassOf(size);
    // Twins larger than the classes are rare enough to come from the heap directly.
    if (sizeClass >= ClassCount) return ::operator new(size);
    if (!free_[sizeClass]) {
        const std::size_t blockSize = (sizeClass + 1) * Granule;
        // Blocks are multiples of 64 bytes from a start aligned for any fundamental type.
        auto chunk = std::make_unique<std::byte[]>(blockSize * BlocksPerChunk);
        for (std::size_t i = BlocksPerChunk; i-- > 0;)
            free_[sizeClass] = new (chunk.get() + i * blockSize) FreeBlock{free_[sizeClass]};
        chunks_.push_back(std::move(chunk));
    }
    FreeBlock* block = free_[sizeClass];
    free_[sizeClass] = block->next;
    return block;
}

void GFXTwinPool::Free(void* block, std::size_t size) {
    const std::size_t sizeClass = ClassOf(size);
    if (sizeClass >= ClassCount) {
        ::operator delete(block);
        return;
    }
    free_[sizeClass] = new (block) FreeBlock{free_[sizeClass]};
}
