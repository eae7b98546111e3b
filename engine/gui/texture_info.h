// TextureInfo: one GUI picture, a texture with one use held, four source corners in texture pixels and
// a filtering flag.
#pragma once

#include <array>
#include <cstdint>

class GTexture;

struct GUIPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GUIPoint&) const = default;
};

struct GUISize {
    int32_t width = 0;
    int32_t height = 0;
};

// Copying a record takes a use of its texture and destroying it gives the use back, so a record's
// texture stays loaded exactly as long as some record holds it.
class TextureInfo {
public:
    TextureInfo() = default;
    // The rectangle (left, top)-(right, bottom) of a texture, taking a use of it.
    TextureInfo(GTexture* texture, int32_t left, int32_t top, int32_t right, int32_t bottom, bool filtering);
    TextureInfo(const TextureInfo& other);
    TextureInfo& operator=(const TextureInfo& other);
    ~TextureInfo();

    GTexture* Texture() const { return texture_; }
    // Takes a use of the new texture before giving back the old one's.
    void SetTexture(GTexture* texture);
    // Holds a texture whose use the caller already counted (the texture manager's lookup hands one out).
    void AdoptTexture(GTexture* texture);

    // Width from the first to the second corner, height from the first to the fourth, each rounded.
    GUISize GetSize() const;

    // Top-left, top-right, bottom-right, bottom-left; a general quadrilateral is allowed.
    std::array<GUIPoint, 4> corners{};
    bool filtering = false;

private:
    GTexture* texture_ = nullptr;
};
