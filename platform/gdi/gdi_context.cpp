// Memory device contexts, DIB sections, selection and deletion of objects, colours and pixel reads.
#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"

#include <limits>

using namespace gdi;

namespace {

// The largest DIB section: 16,384 pixels a side and 256 MiB of pixels.
constexpr int64_t MaxDibSide = 16384;
constexpr int64_t MaxDibBytes = int64_t{256} << 20;

// The size may exceed the plain header, which admits the longer header versions. A height of
// either sign passes, as the sign only gives the row order.
bool DibHeaderAccepted(const BITMAPINFOHEADER& header) {
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight != 0 &&
           header.biPlanes == 1 && (header.biBitCount == 24 || header.biBitCount == 32) &&
           header.biCompression == BI_RGB;
}

// Sets one of the context's colours and returns the one it had.
COLORREF ReplaceColor(HDC hdc, COLORREF ContextObject::*member, COLORREF color) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    if (!context) return CLR_INVALID;
    const COLORREF previous = context->*member;
    // Clearing the top byte means a stored colour can never equal CLR_INVALID, so a returned
    // previous value is not confused with a failure.
    context->*member = color & 0x00FFFFFFu;
    return previous;
}

} // namespace

HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard<std::mutex> guard(Lock());
    // The given context is only checked for being live; nothing is copied from it, and the new one
    // starts with the stock font and bitmap.
    if (hdc && !FindContext(hdc)) return nullptr;
    auto context = std::make_unique<ContextObject>();
    context->font = StockFont();
    context->bitmap = StockBitmap();
    return reinterpret_cast<HDC>(Register(std::move(context)));
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    if (!context) return FALSE;
    Destroy(context);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    std::lock_guard<std::mutex> guard(Lock());
    // Cleared before the checks, so each refusal below leaves the caller with null and not a stale
    // pointer.
    if (bits) *bits = nullptr;
    if (hdc && !FindContext(hdc)) return nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || !DibHeaderAccepted(info->bmiHeader)) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t width = header.biWidth;
    // Widened before the sign is changed, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes of which 9 hold pixels.
    const int64_t stride = (width * header.biBitCount + 31) / 32 * 4;
    // The side limits alone would still allow 1 GiB at 32 bits, hence the separate limit on bytes;
    // 8192 x 8192 at 32 bits is exactly 256 MiB and passes.
    if (width > MaxDibSide || height > MaxDibSide || stride * height > MaxDibBytes) return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = static_cast<int32_t>(width);
    bitmap->height = static_cast<int32_t>(height);
    bitmap->bottomUp = header.biHeight > 0;
    bitmap->bytesPerPixel = header.biBitCount / 8u;
    bitmap->stride = static_cast<uint32_t>(stride);
    bitmap->pixels.assign(static_cast<size_t>(stride * height), 0);
    // The caller draws straight into this storage, so the vector must not be resized while the
    // bitmap lives. Handing over the unique_ptr below does not move the pixels.
    if (bits) *bits = bitmap->pixels.data();
    return reinterpret_cast<HBITMAP>(Register(std::move(bitmap)));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    Object* selected = Find(object);
    // Both handles are checked before anything changes, so a failed call leaves the selection as
    // it was. A context passed as the object matches neither kind below and also gives null.
    if (!context || !selected) return nullptr;
    Object* previous = nullptr;
    if (selected->kind == ObjectKind::Font) {
        previous = context->font;
        context->font = static_cast<FontObject*>(selected);
    } else if (selected->kind == ObjectKind::Bitmap) {
        previous = context->bitmap;
        context->bitmap = static_cast<BitmapObject*>(selected);
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(Lock());
    Object* found = Find(object);
    // Contexts are refused here and go through DeleteDC.
    if (!found || found->kind == ObjectKind::Context) return FALSE;
    // Deleting a stock object reports success but does nothing, so new contexts can go on using
    // it.
    if (found->stock) return TRUE;
    // Deleting what a context still draws with would leave the context pointing at freed memory.
    if (IsSelected(found)) return FALSE;
    Destroy(found);
    return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return ReplaceColor(hdc, &ContextObject::textColor, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return ReplaceColor(hdc, &ContextObject::backgroundColor, color);
}

int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    // The two modes are 1 and 2, so 0 as a result can only mean failure. An unknown mode leaves
    // the current one in place.
    if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = context->backgroundMode;
    context->backgroundMode = mode;
    return previous;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    if (!context) return CLR_INVALID;
    const uint8_t* pixel = context->bitmap->PixelAt(x, y);
    if (!pixel) return CLR_INVALID;
    // Pixels are stored as blue, green, red, so the indexes run backwards; the fourth byte of a
    // 32-bit pixel is ignored.
    return RGB(pixel[2], pixel[1], pixel[0]);
}
