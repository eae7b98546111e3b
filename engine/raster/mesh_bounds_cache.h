// MeshBoundsCache: the bounds of meshes and of (mesh, animation) pairs, kept across runs in
// "CachedGraphicsBounds.dat".
#pragma once

#include "base/engine_global.h"
#include "raster/mesh_bounds.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace stx {
class abstract_reader;
}

// 64 bytes in the file.
struct MeshBoundsCacheEntry {
    uint64_t meshTimeStamp = 0;
    // 0 for static bounds.
    uint64_t animationTimeStamp = 0;
    MeshBounds bounds;
};
static_assert(sizeof(MeshBoundsCacheEntry) == 64);

// Entries are never compared with the files they came from: an entry stays in use until replaced or
// the file is deleted. The file is read at raster set-up and written at take-down, on the main thread,
// when nothing else uses the cache; in between the finds and stores run under the matching mutex,
// which their callers (the mesh bounds computations) hold. Ordered maps keep the file's order fixed.
class MeshBoundsCache {
public:
    using AnimatedEntries = std::map<std::string, std::map<std::string, MeshBoundsCacheEntry>>;

    // Reads "CachedGraphicsBounds.dat" from the working folder into the cache; a missing file leaves it
    // as it is, and so does a wrong magic or a damaged file (logged).
    void Read();
    // Rewrites the file when something was stored and the working folder holds a ".svn" entry.
    void Write();
    // The bytes of a cache file; false (logged, nothing stored) when they are not one. Entries replace
    // those of the same names.
    bool ReadFrom(stx::abstract_reader& stream);
    std::string ToBytes() const;

    // False with a log line when there is no such entry.
    bool FindStatic(const std::string& mesh, MeshBounds& out) const;
    bool FindAnimated(const std::string& mesh, const std::string& animation, MeshBounds& out) const;
    void StoreStatic(const std::string& mesh, uint64_t meshTimeStamp, const MeshBounds& bounds);
    void StoreAnimated(const std::string& mesh, uint64_t meshTimeStamp, const std::string& animation,
                       uint64_t animationTimeStamp, const MeshBounds& bounds);
    void Reset();

    const std::map<std::string, MeshBoundsCacheEntry>& StaticEntries() const { return staticEntries_; }
    const AnimatedEntries& AnimatedEntriesByMesh() const { return animatedEntries_; }
    bool Changed() const { return changed_; }

    // Held around the lookup, computation and store of static and of animated bounds respectively.
    std::mutex staticBoundsLock;
    std::mutex animatedBoundsLock;

private:
    std::map<std::string, MeshBoundsCacheEntry> staticEntries_;
    AnimatedEntries animatedEntries_;
    // Stores of static and of animated bounds run under different mutexes.
    std::atomic<bool> changed_ = false;
    std::string filePath_;
};

constexpr uint32_t MeshBoundsCacheMagic = 0xCAC1;

// Built empty when the library loads, destroyed when it unloads.
extern EngineGlobal<MeshBoundsCache> mesh_bounds_cache;
