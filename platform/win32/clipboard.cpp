// The clipboard kept in the process and the movable global memory it trades in.
//
// A global memory block is a heap record (its bytes and a lock count); a handle is the record's
// address. The clipboard holds at most one block per format and frees the blocks it owns when it is
// emptied or reset. Every call takes one lock, so any thread may use it, as on Windows. While a desktop
// window is open, its clipboard's text is taken in when the clipboard is opened or asked about, and
// text placed here goes out to it.
#include "desktop_window.h"
#include "win32.h"
#include "win32_standin.h"

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct GlobalBlock {
    std::vector<char> bytes;
    int locks = 0;
};

// A block's bytes never exceed this unless a test lowers it; requests above fail as on a full heap.
constexpr SIZE_T defaultAllocLimit = SIZE_T(1) << 30;

std::mutex clipboardLock;
std::map<UINT, GlobalBlock*> clipboardData;
bool clipboardOpen = false;
bool clipboardAvailable = true;
SIZE_T allocLimit = defaultAllocLimit;

GlobalBlock* BlockOf(HGLOBAL memory) {
    return static_cast<GlobalBlock*>(memory);
}

void FreeClipboardData() {
    for (auto& [format, block] : clipboardData)
        delete block;
    clipboardData.clear();
}

std::string TextOf(const GlobalBlock& block) {
    std::string text(block.bytes.begin(), block.bytes.end());
    return text.substr(0, text.find('\0'));
}

void PlaceText(const std::string& text) {
    FreeClipboardData();
    auto* block = new GlobalBlock;
    block->bytes.assign(text.begin(), text.end());
    block->bytes.push_back('\0');
    clipboardData[CF_TEXT] = block;
}

// Takes in the desktop clipboard's text, with the lock held and the clipboard closed (so no handle
// given out by GetClipboardData is in use); other programs' empty clipboard leaves ours as it is.
void PullDesktopText() {
    std::string text;
    if (clipboardOpen || !desktop::ReadClipboard(&text) || text.empty()) return;
    const auto found = clipboardData.find(CF_TEXT);
    if (found == clipboardData.end() || TextOf(*found->second) != text) PlaceText(text);
}

} // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    {
        std::lock_guard<std::mutex> lock(clipboardLock);
        if (bytes > allocLimit) return nullptr;
    }
    auto* block = new (std::nothrow) GlobalBlock;
    if (!block) return nullptr;
    try {
        block->bytes.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
    if (!memory) return nullptr;
    GlobalBlock* block = BlockOf(memory);
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    if (!memory) return FALSE;
    GlobalBlock* block = BlockOf(memory);
    if (block->locks > 0) --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    return memory ? BlockOf(memory)->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    delete BlockOf(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (!clipboardAvailable || clipboardOpen) return FALSE;
    PullDesktopText();
    clipboardOpen = true;
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (!clipboardOpen) return FALSE;
    clipboardOpen = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (!clipboardOpen) return FALSE;
    FreeClipboardData();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (!clipboardOpen || !memory) return nullptr;
    GlobalBlock*& slot = clipboardData[format];
    if (slot != memory) delete slot;
    slot = BlockOf(memory);
    if (format == CF_TEXT) desktop::WriteClipboard(TextOf(*slot));
    return memory;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (!clipboardOpen) return nullptr;
    const auto found = clipboardData.find(format);
    return found == clipboardData.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    if (format == CF_TEXT) PullDesktopText();
    return clipboardData.count(format) ? TRUE : FALSE;
}

namespace win32 {

void SetClipboardAvailable(bool available) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    clipboardAvailable = available;
}

std::string ClipboardText() {
    std::lock_guard<std::mutex> lock(clipboardLock);
    const auto found = clipboardData.find(CF_TEXT);
    return found == clipboardData.end() ? std::string() : TextOf(*found->second);
}

void SetClipboardText(const std::string& text) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    PlaceText(text);
}

void SetGlobalAllocLimit(SIZE_T bytes) {
    std::lock_guard<std::mutex> lock(clipboardLock);
    allocLimit = bytes;
}

void ResetClipboard() {
    std::lock_guard<std::mutex> lock(clipboardLock);
    FreeClipboardData();
    clipboardOpen = false;
    clipboardAvailable = true;
    allocLimit = defaultAllocLimit;
}

} // namespace win32
