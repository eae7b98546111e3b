// LoadLibraryA and friends over dlopen; the last loader error keeps dlerror's text for FormatMessageA.
#include "win32.h"

#include "last_error.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// "Quellmar.dll" becomes "<folder of the executable>/libQuellmar.so"; a name with a folder is used as
// given. The library search path is never consulted.
std::string HostLibraryPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::string base = name;
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return ExecutableFolder() + "/lib" + base + ".so";
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName) {
        win32::SetLastErrorText(ERROR_MOD_NOT_FOUND, "no library name");
        return nullptr;
    }
    void* handle = dlopen(HostLibraryPath(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        win32::SetLastErrorText(ERROR_MOD_NOT_FOUND,
                                reason ? reason : "The specified module could not be found.");
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) return nullptr;
    dlerror();
    void* symbol = dlsym(module, name);
    if (!symbol) {
        win32::SetLastErrorText(ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.");
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    return module && dlclose(module) == 0 ? TRUE : FALSE;
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) return 0;
    const std::string text = win32::ErrorText(messageId) + "\r\n";
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // The caller passed the address of its pointer, as on Windows; LocalFree releases the copy.
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy) return 0;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = copy;
        return static_cast<DWORD>(text.size());
    }
    if (size == 0) return 0;
    const size_t count = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
