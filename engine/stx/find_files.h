// The disk directory search: the entries of one folder whose names match a wildcard pattern.
#pragma once

#include <set>
#include <string>

namespace stx {

struct directory_entry {
    std::string name;
    bool is_folder = false;

    // By name in byte order; for equal names the file before the folder.
    bool operator<(const directory_entry& other) const {
        if (name != other.name) return name < other.name;
        return is_folder < other.is_folder;
    }
    bool operator==(const directory_entry& other) const = default;
};

using directory_entries = std::set<directory_entry>;

// pattern is a folder path whose last component may hold '*' and '?' (see wildcard_match). Returns
// bare names, without the folder; "." and ".." appear as folders when the pattern matches them, as
// on Windows. A missing folder or no match gives an empty set.
directory_entries find_files(const std::string& pattern);

} // namespace stx
