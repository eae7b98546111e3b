// A fresh folder for a benchmark program's files (engine log, fixtures): made and entered at start,
// left and removed at the end, so runs never meet each other's files.
#pragma once

#include <filesystem>
#include <string>

class BenchWorkFolder {
public:
    // The folder is "<temp>/<prefix>XXXXXX"; failing to make it ends the program with a message.
    explicit BenchWorkFolder(const std::string& prefix);
    ~BenchWorkFolder();
    BenchWorkFolder(const BenchWorkFolder&) = delete;
    BenchWorkFolder& operator=(const BenchWorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
