// The directory search over the host file system, with Windows' case-insensitive matching.
#include "stx/find_files.h"

#include "stx/host_path.h"
#include "stx/paths.h"
#include "stx/wildcard.h"

#include <dirent.h>
#include <sys/stat.h>

namespace stx {

// Splits the pattern at its last separator, resolves the folder to its spelling on disk, and tests
// each directory entry against the name part. Matches land in an ordered set, so the result does
// not depend on the order in which readdir lists them.
directory_entries find_files(const std::string& pattern) {
    directory_entries found;
    const std::size_t separator = pattern.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? "." : pattern.substr(0, separator + 1);
    const std::string namePattern = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    if (namePattern.empty()) return found;

    const std::string hostFolder = host_path(folder);
    DIR* directory = ::opendir(hostFolder.c_str());
    if (!directory) return found;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (!wildcard_match(namePattern, name)) continue;
        std::string hostName = hostFolder;
        if (hostName.back() != '/') hostName += '/';
        hostName += name;
        struct stat status;
        // stat follows symbolic links, so a link to a folder counts as a folder; an entry that
        // cannot be examined is listed as a file.
        const bool isFolder = ::stat(hostName.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        // Done only after stat, which needs the name exactly as the disk spells it.
        normalize_path(name);
        found.insert({name, isFolder});
    }
    ::closedir(directory);
    return found;
}

} // namespace stx
