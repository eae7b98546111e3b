// The base of every graphics resource read from a file of the resource tree (textures, meshes, animations).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace stx {
class abstract_reader;
}

// The manager of its kind owns the object and decides when its data is loaded; users only count
// themselves in and out. Use count and load state change only under that manager's lock.
class CResourceManaged {
public:
    CResourceManaged(uint32_t id, std::string name) : resourceId(id), name(std::move(name)) {}
    CResourceManaged(const CResourceManaged&) = delete;
    CResourceManaged& operator=(const CResourceManaged&) = delete;
    virtual ~CResourceManaged() = default;

    // Reads the whole resource from the start of the stream; false when the content is rejected
    // (the resource has logged why).
    virtual bool Load(std::shared_ptr<stx::abstract_reader> stream) = 0;
    virtual bool IsLoaded() = 0;
    // Drops the loaded data; name, id and use count stay.
    virtual void Unload() = 0;

    // Serial number within its manager, from 1, never reused.
    uint32_t resourceId;
    uint32_t useCount = 0;
    // Path in the resource tree, lower case, without extension.
    std::string name;
    // The stream's time stamp at the last load attempt that opened the file; 0 until then.
    uint64_t timeStamp = 0;
};
