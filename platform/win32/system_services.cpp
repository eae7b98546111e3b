// Threads and processors, the wall clock, web addresses and the application-data folder.
#include "desktop_window.h"
#include "win32.h"
#include "win32_standin.h"

#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

// Pseudo handles, as Windows hands out for the current thread and process.
HANDLE const currentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
HANDLE const currentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// File time of 1970-01-01 00:00 UTC.
constexpr int64_t unixEpochFileTime = 116444736000000000LL;

std::atomic<win32::FileTimeSource> fileTimeSource{nullptr};

// Keys held down for GetAsyncKeyState, by virtual key, besides those of the desktop; set only by tests.
std::mutex keyLock;
std::array<bool, 256> keysDown{};

std::mutex shellLock;
std::vector<std::string> openedAddresses;
bool shellRecordOnly = false;

DWORD_PTR MaskOf(const cpu_set_t& set) {
    DWORD_PTR mask = 0;
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR(1) << cpu;
    return mask;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::string HostPath(const char* path) {
    std::string host = path;
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

} // namespace

HANDLE GetCurrentThread() {
    return currentThread;
}
HANDLE GetCurrentProcess() {
    return currentProcess;
}

// On Linux a thread's mask is all there is, and new threads inherit their creator's. The process's
// mask is what the process may use when the library loads, before any thread is pinned, so pinning
// one thread changes neither the process's mask nor what threads started later may take.
namespace {
DWORD_PTR MaskAtLoad() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? MaskOf(set) : 0;
}
const DWORD_PTR processAffinity = MaskAtLoad();
} // namespace

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    if (thread != currentThread || mask == 0) return 0;
    cpu_set_t previous;
    CPU_ZERO(&previous);
    if (pthread_getaffinity_np(pthread_self(), sizeof previous, &previous) != 0) return 0;
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu)
        if (mask & (DWORD_PTR(1) << cpu)) CPU_SET(cpu, &wanted);
    if (pthread_setaffinity_np(pthread_self(), sizeof wanted, &wanted) != 0) return 0;
    return MaskOf(previous);
}

BOOL GetProcessAffinityMask(HANDLE, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
    if (!processMask || !systemMask || processAffinity == 0) return FALSE;
    *processMask = processAffinity;
    *systemMask = processAffinity;
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    if (!time) return;
    int64_t value;
    if (win32::FileTimeSource source = fileTimeSource.load()) {
        value = source();
    } else {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        value = unixEpochFileTime + static_cast<int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
    }
    time->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    time->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR, int) {
    // Values above 32 mean success; 2 is "file not found".
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    if (!file || !(StartsWith(file, "http://") || StartsWith(file, "https://"))) return result(2);
    // An address with a blank or a control character is no single address; the opener never sees it.
    for (const char* c = file; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f) return result(2);
    {
        std::lock_guard<std::mutex> guard(shellLock);
        openedAddresses.emplace_back(file);
        if (shellRecordOnly) return result(42);
    }
    // The address is one argument of the opener: no shell ever sees it.
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(file), nullptr};
    pid_t child;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) return result(2);
    // The opener hands the address on and ends; its exit status is collected so it leaves no zombie.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return result(42);
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    bool down = false;
    {
        std::lock_guard<std::mutex> guard(keyLock);
        down = keysDown[static_cast<size_t>(virtualKey)];
    }
    return down || desktop::KeyHeld(virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    if (folder != CSIDL_LOCAL_APPDATA || !path) return static_cast<HRESULT>(0x80070057); // E_INVALIDARG
    std::string result;
    // An empty variable counts as unset, so it can never put the user folder at the root.
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    if (const char* own = variable("QM_LOCAL_APPDATA"))
        result = own;
    else if (const char* xdg = variable("XDG_DATA_HOME"))
        result = xdg;
    else if (const char* home = std::getenv("HOME"))
        result = std::string(home) + "/.local/share";
    else
        result = ".";
    const size_t maxPath = 260;
    if (result.size() >= maxPath) return static_cast<HRESULT>(0x80004005); // E_FAIL
    // Windows always has this folder; a fresh Linux account may lack ~/.local/share.
    std::error_code ignored;
    std::filesystem::create_directories(result, ignored);
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 0;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    if (!path) return FALSE;
    if (mkdir(HostPath(path).c_str(), 0777) == 0) return TRUE;
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_FILE_NOT_FOUND);
    return FALSE;
}

namespace win32 {

FileTimeSource SetFileTimeSource(FileTimeSource source) {
    return fileTimeSource.exchange(source);
}

void SetShellExecuteRecordOnly(bool recordOnly) {
    std::lock_guard<std::mutex> guard(shellLock);
    shellRecordOnly = recordOnly;
}

std::vector<std::string> OpenedAddresses() {
    std::lock_guard<std::mutex> guard(shellLock);
    return openedAddresses;
}

void SetAsyncKeyDown(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    std::lock_guard<std::mutex> guard(keyLock);
    keysDown[static_cast<size_t>(virtualKey)] = down;
}

void ResetSystemServices() {
    {
        std::lock_guard<std::mutex> guard(keyLock);
        keysDown.fill(false);
    }
    std::lock_guard<std::mutex> guard(shellLock);
    openedAddresses.clear();
    shellRecordOnly = false;
    fileTimeSource.store(nullptr);
}

} // namespace win32
