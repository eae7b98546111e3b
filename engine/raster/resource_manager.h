// The common part of the texture, mesh and animation managers: names, use counts, deferred loading, flush.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CResourceManaged;
struct RasterState;

// A resource moves between four states: unused and unloaded; pending (used, not loaded: deferred,
// or its load failed and is retried at every flush); in use (used and loaded); unused but loaded
// (waiting for the next flush to unload it). Every operation holds the recursive lock, so the main
// thread and the step worker can take and drop users at once; loading happens on the thread that
// takes the first user unless loading is deferred, and in Flush on the main thread.
class CResourceManager {
public:
    CResourceManager(std::string kindName, std::string extension);
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;
    // Frees the table, not the resources (DeleteAll does that at take-down).
    ~CResourceManager() = default;

    // Counts one user; the first one loads the resource unless loading is deferred. True when the
    // resource now has a user and is loaded or waiting for a deferred load.
    bool AddRef(CResourceManaged* resource);
    // Counts one user less, never below 0; unloads nothing.
    void Release(CResourceManaged* resource);
    // Ends deferred loading, unloads every unused loaded resource, then loads every used unloaded one.
    void Flush();
    // Empties the table without deleting (at set-up, when it is empty).
    void Clear();
    // Deletes every resource (which unloads it) and empties the table.
    void DeleteAll();

    void SetDeferred(bool deferred);
    bool IsDeferred();
    std::recursive_mutex& Lock() { return lock_; }
    RasterState* Owner() const { return owner_; }
    void SetOwner(RasterState* owner) { owner_ = owner; }
    const std::string& KindName() const { return kindName_; }
    const std::string& Extension() const { return extension_; }
    size_t Size();

protected:
    using Creator = CResourceManaged* (*)(uint32_t id, const std::string& name);
    // The table's resource of that name (lower-cased), created with the next id when missing; with
    // checkFile, a name whose file does not exist gives null and creates nothing.
    CResourceManaged* FindOrCreateResource(const std::string& name, bool checkFile, Creator create);
    // Every resource in creation order; only under the lock.
    const std::vector<CResourceManaged*>& Resources() const { return ordered_; }

private:
    // Opens the file and loads it; on any failure logs "<Kind> File Load Error "<name>"".
    bool LoadResource(CResourceManaged& resource);

    std::string extension_;
    std::string kindName_;
    std::unordered_map<std::string, CResourceManaged*> table_;
    // The same resources in creation order, so a flush visits them in a fixed order.
    std::vector<CResourceManaged*> ordered_;
    std::recursive_mutex lock_;
    uint32_t nextResourceId_ = 1;
    bool deferred_ = false;
    RasterState* owner_ = nullptr;
};

// Resource names are compared in ASCII lower case.
std::string ResourceNameToLower(const std::string& name);
