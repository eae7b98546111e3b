// Case-insensitive resolution of engine paths on a case-sensitive file system.
#include "stx/host_path.h"

#include <algorithm>
#include <cstddef>

#include <dirent.h>
#include <sys/stat.h>

namespace stx {

namespace {

bool exists(const std::string& hostPath) {
    struct stat status;
    return ::lstat(hostPath.c_str(), &status) == 0;
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The entry of folder that equals name without regard to case; when several do, the smallest in
// byte order, so the choice never depends on the order the directory lists them in.
bool find_entry_ignoring_case(const std::string& folder, const std::string& name, std::string& found) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return false;
    bool any = false;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string candidate = entry->d_name;
        if (!equals_ignoring_case(candidate, name)) continue;
        if (!any || candidate < found) found = candidate;
        any = true;
    }
    ::closedir(directory);
    return any;
}

} // namespace

bool equals_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

std::string host_path(const std::string& enginePath) {
    std::string path = enginePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || exists(path)) return path;

    std::string resolved = path.front() == '/' ? "/" : "";
    bool resolving = true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        std::string found;
        const bool special = component == "." || component == "..";
        if (resolving && !special && !exists(resolved + component)) {
            if (find_entry_ignoring_case(resolved, component, found)) {
                resolved += found;
                continue;
            }
            // Nothing below a missing folder can exist, so the rest is kept as written.
            resolving = false;
        }
        resolved += component;
    }
    if (path.back() == '/' && (resolved.empty() || resolved.back() != '/')) resolved += '/';
    return resolved;
}

} // namespace stx
