// Use counting, loading, deferred batches and the flush of the resource managers.
#include "raster/resource_manager.h"

#include "base/engine_log.h"
#include "raster/resource_managed.h"
#include "stx/abstract_stream.h"
#include "stx/pack_manager.h"

#include <exception>

namespace {
// The table starts small; names are spread over at most one per bucket on average.
constexpr size_t InitialBuckets = 8;

// Whatever an interrupted load left behind is dropped, so the resource is plainly not loaded.
void DropPartialLoad(CResourceManaged& resource) {
    if (resource.IsLoaded()) resource.Unload();
}
} // namespace

std::string ResourceNameToLower(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

CResourceManager::CResourceManager(std::string kindName, std::string extension)
    : extension_(std::move(extension)), kindName_(std::move(kindName)), table_(InitialBuckets) {
    table_.max_load_factor(1.0f);
}

CResourceManaged* CResourceManager::FindOrCreateResource(const std::string& name, bool checkFile,
                                                         Creator create) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::string key = ResourceNameToLower(name);
    if (auto found = table_.find(key); found != table_.end()) return found->second;
    if (checkFile) {
        if (!CPackManager::FileExtExists(extension_, key)) return nullptr;
    }
    CResourceManaged* resource = create(nextResourceId_++, key);
    table_.emplace(key, resource);
    ordered_.push_back(resource);
    return resource;
}

bool CResourceManager::LoadResource(CResourceManaged& resource) {
    std::shared_ptr<stx::abstract_reader> stream = CPackManager::OpenFileExt(extension_, resource.name);
    bool loaded = false;
    if (stream) {
        resource.timeStamp = stream->time_stamp();
        // A file shorter than its content says, or content that throws, fails this one load like
        // rejected content does: the exception must not reach a frame export or the step worker.
        try {
            loaded = resource.Load(stream);
        } catch (const stx::abstract_reader::past_end_exception&) {
            DropPartialLoad(resource);
        } catch (const std::exception&) {
            DropPartialLoad(resource);
        }
    }
    if (!loaded) engine_log << kindName_ << " File Load Error \"" << resource.name << "\"" << std::endl;
    return loaded;
}

bool CResourceManager::AddRef(CResourceManaged* resource) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!resource) return false;
    if (resource->useCount != 0) {
        ++resource->useCount;
        return true;
    }
    resource->useCount = 1;
    if (deferred_) return true;
    // Released and taken again before a flush: still loaded, not read again.
    if (resource->IsLoaded()) return false;
    return LoadResource(*resource);
}

void CResourceManager::Release(CResourceManaged* resource) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (resource && resource->useCount > 0) --resource->useCount;
}

void CResourceManager::Flush() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    deferred_ = false;
    for (CResourceManaged* resource : ordered_)
        if (resource->useCount == 0 && resource->IsLoaded()) resource->Unload();
    for (CResourceManaged* resource : ordered_)
        if (resource->useCount > 0 && !resource->IsLoaded()) LoadResource(*resource);
}

void CResourceManager::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    table_.clear();
    ordered_.clear();
}

void CResourceManager::DeleteAll() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (CResourceManaged* resource : ordered_)
        delete resource;
    table_.clear();
    ordered_.clear();
}

void CResourceManager::SetDeferred(bool deferred) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    deferred_ = deferred;
}

bool CResourceManager::IsDeferred() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return deferred_;
}

size_t CResourceManager::Size() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ordered_.size();
}
