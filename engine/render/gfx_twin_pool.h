// GFXTwinPool: the memory a scene's twins live in, reused block by block so that creating and
// deleting twins during play allocates nothing once the pool has grown to the scene's needs.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// Owned by one scene and used only by the thread that owns that scene at the time (the step worker
// for the written scene, the main thread for the drawn one and at the points where no worker runs).
class GFXTwinPool {
public:
    GFXTwinPool() = default;
    GFXTwinPool(const GFXTwinPool&) = delete;
    GFXTwinPool& operator=(const GFXTwinPool&) = delete;

    // A block of at least size bytes, aligned for any fundamental type (as every twin's fields are).
    void* Allocate(std::size_t size);
    // Gives a block of the same size back for reuse.
    void Free(void* block, std::size_t size);

private:
    static constexpr std::size_t Granule = 64;
    static constexpr std::size_t ClassCount = 8;
    static constexpr std::size_t BlocksPerChunk = 128;
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::size_t ClassOf(std::size_t size) { return (size + Granule - 1) / Granule - 1; }

    std::array<FreeBlock*, ClassCount> free_{};
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
};
