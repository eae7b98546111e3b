// Resource files for tests, written into the working folder (the test's temporary folder), where
// the pack file system finds a disk file before any pack archive.
#pragma once

#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <utime.h>

namespace test {

// The time stamp a written resource file carries, as the managers record it (seconds).
constexpr int64_t ResourceFileTimeStamp = 1234;

// Writes the file at its resource path ("art/units/knight.twm"), making its folders.
inline void WriteResourceFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    WriteFile(file, bytes);
    const utimbuf times{ResourceFileTimeStamp, ResourceFileTimeStamp};
    utime(path.c_str(), &times);
}

// Empty files of one extension: enough for a manager that only checks the names and keeps its
// loading deferred.
inline void WriteResourceNames(const std::string& extension, std::initializer_list<const char*> names) {
    for (const char* name : names)
        WriteResourceFile(std::string(name) + "." + extension, "");
}

} // namespace test
