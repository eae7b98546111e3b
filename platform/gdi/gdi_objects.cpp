// The table of live GDI objects: handles are checked against it, so a stale or foreign handle is refused.
#include "gdi/gdi_objects.h"

#include <map>

namespace gdi {
namespace {

std::map<const void*, std::unique_ptr<Object>>& Table() {
    static std::map<const void*, std::unique_ptr<Object>> table;
    return table;
}

} // namespace

// The functions here do not take this lock themselves. Their callers hold it already, and a
// std::mutex must not be locked twice by one thread.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

Object* Register(std::unique_ptr<Object> object) {
    Object* handle = object.get();
    Table().emplace(handle, std::move(object));
    return handle;
}

Object* Find(const void* handle) {
    if (handle == StockFont()) return StockFont();
    if (handle == StockBitmap()) return StockBitmap();
    // The handle is only compared as an address, not dereferenced, so a deleted object's handle
    // can be looked up.
    auto found = Table().find(handle);
    return found == Table().end() ? nullptr : found->second.get();
}

bool IsSelected(const Object* object) {
    for (const auto& [handle, entry] : Table())
        if (entry->kind == ObjectKind::Context) {
            const auto* context = static_cast<const ContextObject*>(entry.get());
            if (context->font == object || context->bitmap == object) return true;
        }
    return false;
}

// Erasing the entry deletes the object. Contexts keep raw pointers to their font and bitmap, so
// one still selected would leave them dangling; IsSelected tells.
void Destroy(Object* object) {
    Table().erase(object);
}

int LiveObjectCount() {
    return static_cast<int>(Table().size());
}

// Kept outside the table, so it is not counted as live and Destroy finds no entry for it.
FontObject* StockFont() {
    static FontObject font = [] {
        FontObject made;
        made.stock = true;
        return made;
    }();
    return &font;
}

BitmapObject* StockBitmap() {
    static BitmapObject bitmap = [] {
        BitmapObject made;
        made.stock = true;
        return made;
    }();
    return &bitmap;
}

} // namespace gdi
