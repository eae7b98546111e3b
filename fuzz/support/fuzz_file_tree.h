// Fuzz input as files on disk: NUL-separated segments taken in pairs (name, contents), written under
// the working folder with names cut so that they stay inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace fuzz {

inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
    std::vector<std::string> segments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            segments.emplace_back();
        else
            segments.back().push_back(static_cast<char>(data[i]));
    }
    return segments;
}

// At most four components of at most 32 characters from [A-Za-z0-9_.-], without "." or ".."; either
// separator splits. Empty when nothing is left.
inline std::string ContainedName(const std::string& raw) {
    std::vector<std::string> parts(1);
    for (const char c : raw) {
        if (c == '/' || c == '\\') {
            parts.emplace_back();
            continue;
        }
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '.' || c == '-';
        if (kept && parts.back().size() < 32) parts.back().push_back(c);
    }
    std::string name;
    int depth = 0;
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || ++depth > 4) continue;
        name += (name.empty() ? "" : "/") + part;
    }
    return name;
}

// Writes segments[first], segments[first + 1] as a name and its contents, and so on, at most 64
// files, each under the folder `under` ("" or ending in '/'), replacing what was there. Contents
// "<fifo>" make a FIFO and "<folder>" a folder. Gives the names made, without `under`.
inline std::vector<std::string> WriteTree(const std::vector<std::string>& segments, size_t first,
                                          const std::string& under = "") {
    std::vector<std::string> names;
    for (size_t i = first; i + 1 < segments.size() && names.size() < 64; i += 2) {
        const std::string contained = ContainedName(segments[i]);
        if (contained.empty()) continue;
        const std::string name = under + contained;
        std::error_code ignored;
        const std::filesystem::path path(name);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
        const std::string& contents = segments[i + 1];
        // A FIFO made earlier under the name would block the write.
        std::filesystem::remove_all(path, ignored);
        if (contents == "<fifo>")
            ::mkfifo(name.c_str(), 0600);
        else if (contents == "<folder>")
            std::filesystem::create_directories(path, ignored);
        else
            std::ofstream(path, std::ios::binary)
                .write(contents.data(), static_cast<std::streamsize>(contents.size()));
        names.push_back(contained);
    }
    return names;
}

// Removes everything in the working folder but the given names.
inline void ClearWorkingFolder(const std::vector<std::string>& kept) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored)) {
        const std::string name = entry.path().filename().string();
        bool keep = false;
        for (const std::string& k : kept)
            keep = keep || k == name;
        if (!keep) std::filesystem::remove_all(entry.path(), ignored);
    }
}

} // namespace fuzz
