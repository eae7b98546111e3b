// GTextureHandle: one counted use of a texture of the texture manager, given back when the handle lets go.
#pragma once

#include <string>

class GTexture;

// A field that holds a texture holds one use of it. Copies take a use of their own; assigning a
// handle that already holds the same texture changes no count. Without a raster state (headless
// tools that never built it) every handle stays empty.
class GTextureHandle {
public:
    GTextureHandle() = default;
    GTextureHandle(const GTextureHandle& other);
    GTextureHandle(GTextureHandle&& other) noexcept : texture_(other.texture_) { other.texture_ = nullptr; }
    GTextureHandle& operator=(const GTextureHandle& other);
    GTextureHandle& operator=(GTextureHandle&& other) noexcept;
    ~GTextureHandle() { Reset(); }

    // Finds or creates the texture of that name (an unloaded one when its file is missing) and takes a
    // use of it before giving back the old one; an empty name only gives back the old one.
    void Take(const std::string& name);
    // Gives back the use held, if any.
    void Reset();

    GTexture* Get() const { return texture_; }
    explicit operator bool() const { return texture_ != nullptr; }
    // The texture's name in the manager, empty when none is held.
    const std::string& Name() const;

private:
    GTexture* texture_ = nullptr;
};
