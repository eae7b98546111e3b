// LoadLibraryA and friends over dlopen; the last loader error keeps dlerror's text for FormatMessageA.
#include "win32.h"

#include "last_error.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// The file's ELF header and size; false when it cannot be read or is shorter than the header.
bool ReadHeader(std::ifstream& in, Elf64_Ehdr& header, uint64_t& size) {
    if (!in) return false;
    in.seekg(0, std::ios::end);
    size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    return size >= sizeof header && in.read(reinterpret_cast<char*>(&header), sizeof header).good();
}

bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// dlopen maps a file's segments without checking them against the file's size, so a truncated
// library faults at the first touch of a missing page. Anything that is not a whole shared object of
// this machine is refused here with a reason instead.
bool IsWholeSharedObject(const std::string& path, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    uint64_t size = 0;
    if (!ReadHeader(in, header, size)) {
        reason = path + ": cannot be read or is too short to be a shared object";
        return false;
    }
    std::ifstream self("/proc/self/exe", std::ios::binary);
    Elf64_Ehdr own{};
    uint64_t ownSize = 0;
    const bool ownRead = ReadHeader(self, own, ownSize);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_type != ET_DYN ||
        (ownRead && (header.e_machine != own.e_machine || header.e_ident[EI_DATA] != own.e_ident[EI_DATA]))) {
        reason = path + ": not a shared object of this machine";
        return false;
    }
    if (header.e_phentsize != sizeof(Elf64_Phdr) ||
        !Within(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), size) ||
        (header.e_shoff != 0 &&
         !Within(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize, size))) {
        reason = path + ": truncated (its header tables lie beyond the end of the file)";
        return false;
    }
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment) ||
            (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, size))) {
            reason = path + ": truncated (a segment lies beyond the end of the file)";
            return false;
        }
    }
    return true;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName) {
        win32::SetLastErrorText(ERROR_MOD_NOT_FOUND, "no library name");
        return nullptr;
    }
    const std::string path = HostLibraryPath(fileName);
    std::string reason;
    if (access(path.c_str(), F_OK) == 0 && !IsWholeSharedObject(path, reason)) {
        win32::SetLastErrorText(ERROR_MOD_NOT_FOUND, reason);
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
