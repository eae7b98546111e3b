// The benchmark programs' own work folder.
#include "support/bench_work_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

// Remembers the current directory, then makes a uniquely named one and enters it; destruction goes
// back before deleting the tree.
BenchWorkFolder::BenchWorkFolder(const std::string& prefix) : previous_(std::filesystem::current_path()) {
    const std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::fprintf(stderr, "cannot make a work folder %s\n", pattern.c_str());
        std::exit(1);
    }
    path_ = name.data();
    std::filesystem::current_path(path_);
}

BenchWorkFolder::~BenchWorkFolder() {
    // The error-code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}
