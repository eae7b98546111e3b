// The stand-in's objects behind the GDI handles, and the one lock every call takes.
#pragma once

#include "gdi/gdi.h"
#include "gdi/gdi_face.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gdi {

enum class ObjectKind { Font, Bitmap, Context };

struct Object {
    explicit Object(ObjectKind kind) : kind(kind) {}
    virtual ~Object() = default;
    const ObjectKind kind;
    bool stock = false;
};

struct FontObject : Object {
    FontObject() : Object(ObjectKind::Font) {}
    // Null for the stock font, which has no glyphs.
    std::unique_ptr<Face> face;
    bool underline = false;
    bool strikeOut = false;
};

struct BitmapObject : Object {
    BitmapObject() : Object(ObjectKind::Bitmap) {}
    int32_t width = 1;
    int32_t height = 1;
    bool bottomUp = true;
    uint32_t bytesPerPixel = 3;
    uint32_t stride = 4;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4);

    // The first byte (blue) of pixel (x, y), (0, 0) at the top left; null outside the bitmap.
    uint8_t* PixelAt(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        const uint32_t row = static_cast<uint32_t>(bottomUp ? height - 1 - y : y);
        return pixels.data() + size_t{row} * stride + size_t(x) * bytesPerPixel;
    }
};

struct ContextObject : Object {
    ContextObject() : Object(ObjectKind::Context) {}
    FontObject* font = nullptr;
    BitmapObject* bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
};

// Held by every exported call for its whole duration: FreeType and the object table are not shared
// between threads otherwise.
std::mutex& Lock();

// Takes ownership and hands out the handle.
Object* Register(std::unique_ptr<Object> object);
// The live object of that kind behind a handle, or null.
Object* Find(const void* handle);
template <class T> T* FindAs(const void* handle, ObjectKind kind) {
    Object* object = Find(handle);
    return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline ContextObject* FindContext(const void* handle) {
    return FindAs<ContextObject>(handle, ObjectKind::Context);
}
// Whether any live context has the object selected.
bool IsSelected(const Object* object);
// Deletes a registered object.
void Destroy(Object* object);
int LiveObjectCount();

FontObject* StockFont();
BitmapObject* StockBitmap();

} // namespace gdi
