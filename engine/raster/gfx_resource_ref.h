// GFXResourceRef: a twin's field that holds one counted use of a mesh, texture or animation of the
// raster managers, and the built-in resources twins fall back to.
#pragma once

#include <cstdint>

class CResourceManaged;
class GAnimation;
class GMesh;
class GTexture;

// Counts one use more or less through the resource's manager (under its lock). Without a raster
// state (headless tools and tests) the count of the resource itself is kept, under a lock of its own.
void GFXAddUse(GMesh* mesh);
void GFXAddUse(GTexture* texture);
void GFXAddUse(GAnimation* animation);
void GFXDropUse(GMesh* mesh);
void GFXDropUse(GTexture* texture);
void GFXDropUse(GAnimation* animation);

// Gives back the one use a texture handle holds (a mask's, a GUI control's): under the texture
// manager's lock, never below 0, and nothing is unloaded here. A null handle holds nothing.
void ReleaseResourceHandle(GTexture* texture);

// The raster's built-in resources; null without a raster state or when one could not be made.
GMesh* GFXDefaultStaticMesh();
GMesh* GFXDefaultAnimatedMesh();
GAnimation* GFXDefaultAnimation();
GTexture* GFXWhiteTexture();

template <class Resource> class GFXResourceRef {
public:
    GFXResourceRef() = default;
    GFXResourceRef(const GFXResourceRef&) = delete;
    GFXResourceRef& operator=(const GFXResourceRef&) = delete;
    ~GFXResourceRef() { Set(nullptr); }

    // Holding the same resource again changes no count; otherwise the new use is taken before the old
    // one is given back.
    void Set(Resource* resource) {
        if (resource == resource_) return;
        if (resource) GFXAddUse(resource);
        if (resource_) GFXDropUse(resource_);
        resource_ = resource;
    }
    Resource* Get() const { return resource_; }

private:
    Resource* resource_ = nullptr;
};
