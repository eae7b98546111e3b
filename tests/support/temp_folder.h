// A fresh temporary folder that becomes the working folder for one test, removed afterwards.
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

namespace test {

// Also the work folder of the benchmark programs, under a prefix of their own.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& prefix = "qm-test-")
        : previous_(std::filesystem::current_path()) {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        // A throw here leaves the working folder unchanged, and since construction did not finish,
        // the destructor does not run.
        if (!mkdtemp(pattern.data()))
            throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScopedTempFolder() {
        std::error_code ignored;
        // The process steps back out before the folder it stood in is removed. The error_code
        // overloads report failure through their argument, so a failed cleanup does not throw out
        // of the destructor.
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time and reset the working folder early.
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace test
