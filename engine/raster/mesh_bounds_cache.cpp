// The mesh bounds cache: its file, checked as the untrusted input it is, and its entries.
#include "raster/mesh_bounds_cache.h"

#include "base/engine_log.h"
#include "raster/stream_bytes_left.h"
#include "stx/file.h"
#include "stx/host_path.h"
#include "stx/stream_io.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Keeps computed mesh bounds in a binary file so that later runs can look them up by name. Read
// remembers the path and passes the file to ReadFrom, which parses everything before merging it
// into the maps. The Find and Store methods work on those maps, and Write saves them through
// ToBytes if a store has set the changed flag. ReadFrom and ToBytes must keep the same field
// order.
constexpr const char* CacheFileName = "CachedGraphicsBounds.dat";
constexpr uint64_t CountBytes = 4;
constexpr uint64_t EntryBytes = sizeof(MeshBoundsCacheEntry);

// Why a cache file is refused; thrown inside the parser only.
struct DamagedCache {
    // Points at a string literal, so it stays valid after the parser is unwound.
    const char* why;
};

// Every count and length is checked against the bytes left before anything is read or allocated.
class CacheParser {
public:
    explicit CacheParser(stx::abstract_reader& in) : in_(in) {}

    uint32_t Count(uint64_t leastBytesEach) {
        const uint32_t count = U32();
        // The product is 64-bit, so a 32-bit count cannot wrap it. With 680 bytes left and at
        // least 68 per entry, a count of 10 passes and 11 is refused.
        if (count * leastBytesEach > StreamBytesLeft(in_)) throw DamagedCache{"a count exceeds the file"};
        return count;
    }
    std::string Name() {
        const uint32_t length = U32();
        // Tested before the string is made, since a damaged length could ask for almost 4 GB.
        if (length > StreamBytesLeft(in_)) throw DamagedCache{"a name exceeds the file"};
        std::string name(length, '\0');
        in_.read(name.data(), length);
        return name;
    }
    // The struct's memory is the file format: changing a field or its order makes existing files
    // unreadable or wrong.
    MeshBoundsCacheEntry Entry() { return stx::read_value<MeshBoundsCacheEntry>(in_); }
    uint32_t U32() { return stx::read_value<uint32_t>(in_); }

private:
    stx::abstract_reader& in_;
};

void LogIgnored(const char* why) {
    engine_log << "Mesh bounds cache \"" << CacheFileName << "\" ignored: " << why << std::endl;
}

void AppendBytes(std::string& out, const void* data, size_t length) {
    out.append(static_cast<const char*>(data), length);
}

void AppendU32(std::string& out, uint32_t value) {
    AppendBytes(out, &value, sizeof value);
}

void AppendNamedEntry(std::string& out, const std::string& name, const MeshBoundsCacheEntry& entry) {
    AppendU32(out, static_cast<uint32_t>(name.size()));
    out += name;
    AppendBytes(out, &entry, sizeof entry);
}

} // namespace

constinit EngineGlobal<MeshBoundsCache> mesh_bounds_cache;

void MeshBoundsCache::Read() {
    filePath_ = CacheFileName;
    const std::shared_ptr<stx::file::reader> file = stx::file::open_reader(filePath_);
    if (file) ReadFrom(*file);
}

bool MeshBoundsCache::ReadFrom(stx::abstract_reader& stream) {
    // Filled first and merged only at the end, so a file that fails halfway leaves the cache
    // untouched.
    std::map<std::string, MeshBoundsCacheEntry> statics;
    AnimatedEntries animated;
    CacheParser in(stream);
    try {
        if (in.U32() != MeshBoundsCacheMagic) {
            LogIgnored("not a bounds cache");
            return false;
        }
        // The smallest entry has an empty name: 4 length bytes and 64 entry bytes, 68 in all.
        for (uint32_t s = in.Count(CountBytes + EntryBytes); s > 0; --s) {
            // The name needs its own statement: in an assignment the right side is evaluated
            // first, so a combined line would read the entry before the name.
            std::string name = in.Name();
            statics[std::move(name)] = in.Entry();
        }
        // A mesh takes at least 8 bytes, its name length and its animation count.
        for (uint32_t a = in.Count(2 * CountBytes); a > 0; --a) {
            auto& model = animated[in.Name()];
            for (uint32_t k = in.Count(CountBytes + EntryBytes); k > 0; --k) {
                std::string name = in.Name();
                model[std::move(name)] = in.Entry();
            }
        }
    } catch (const DamagedCache& damaged) {
        LogIgnored(damaged.why);
        return false;
    } catch (const stx::abstract_reader::past_end_exception&) {
        LogIgnored("the file ends early");
        return false;
    }
    // Merging leaves the changed flag alone, so loading by itself never causes a rewrite.
    for (auto& [name, entry] : statics)
        staticEntries_[name] = entry;
    for (auto& [mesh, entries] : animated)
        for (auto& [animation, entry] : entries)
            animatedEntries_[mesh][animation] = entry;
    return true;
}

// One static entry named "box" and no animated ones give 83 bytes: magic 4, count 4, entry 4 + 3 +
// 64, animated count 4.
std::string MeshBoundsCache::ToBytes() const {
    std::string out;
    AppendU32(out, MeshBoundsCacheMagic);
    AppendU32(out, static_cast<uint32_t>(staticEntries_.size()));
    for (const auto& [name, entry] : staticEntries_)
        AppendNamedEntry(out, name, entry);
    AppendU32(out, static_cast<uint32_t>(animatedEntries_.size()));
    for (const auto& [mesh, entries] : animatedEntries_) {
        AppendU32(out, static_cast<uint32_t>(mesh.size()));
        out += mesh;
        AppendU32(out, static_cast<uint32_t>(entries.size()));
        for (const auto& [animation, entry] : entries)
            AppendNamedEntry(out, animation, entry);
    }
    return out;
}

void MeshBoundsCache::Write() {
    std::error_code ignored;
    // The path is empty until Read has run, so a cache that was never read is not written. The
    // error code overload makes a failed folder check count as absent instead of throwing.
    if (!changed_ || filePath_.empty() || !std::filesystem::exists(stx::host_path(".svn"), ignored)) return;
    // Through a temporary file and a rename: a failed write keeps the old cache whole.
    if (!stx::file::write_all(filePath_, ToBytes())) {
        engine_log << "Mesh bounds cache \"" << filePath_ << "\" could not be written" << std::endl;
        return;
    }
    // Cleared only after success, so a failed write can be tried again by the next call.
    changed_ = false;
}

bool MeshBoundsCache::FindStatic(const std::string& mesh, MeshBounds& out) const {
    const auto found = staticEntries_.find(mesh);
    if (found == staticEntries_.end()) {
        engine_log << "Could not find model \"" << mesh << "\" by name" << std::endl;
        return false;
    }
    // Only a hit touches out; after a miss the caller's bounds are as they were.
    out = found->second.bounds;
    return true;
}

bool MeshBoundsCache::FindAnimated(const std::string& mesh, const std::string& animation,
                                   MeshBounds& out) const {
    const auto model = animatedEntries_.find(mesh);
    if (model == animatedEntries_.end()) {
        engine_log << "Could not find model \"" << mesh << "\" by name" << std::endl;
        return false;
    }
    const auto found = model->second.find(animation);
    if (found == model->second.end()) {
        engine_log << "Could not find animation \"" << animation << "\" with model \"" << mesh << "\" by name"
                   << std::endl;
        return false;
    }
    out = found->second.bounds;
    return true;
}

void MeshBoundsCache::StoreStatic(const std::string& mesh, uint64_t meshTimeStamp, const MeshBounds& bounds) {
    staticEntries_[mesh] = {meshTimeStamp, 0, bounds};
    changed_ = true;
}

void MeshBoundsCache::StoreAnimated(const std::string& mesh, uint64_t meshTimeStamp,
                                    const std::string& animation, uint64_t animationTimeStamp,
                                    const MeshBounds& bounds) {
    animatedEntries_[mesh][animation] = {meshTimeStamp, animationTimeStamp, bounds};
    changed_ = true;
}

// Clearing the path also keeps Write from doing anything until the next Read. The mutexes are not
// taken here, so no find or store may be running.
void MeshBoundsCache::Reset() {
    staticEntries_.clear();
    animatedEntries_.clear();
    changed_ = false;
    filePath_.clear();
}
