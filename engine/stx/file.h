// Disk files as byte streams, and whole-file reading and writing.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdio>
#include <memory>
#include <string>

namespace stx::file {

// Owns its C library file, opened "rb"; closes it when the last owner lets go.
class reader : public abstract_reader {
public:
    reader(std::string fileName, FILE* file) : fileName_(std::move(fileName)), file_(file) {}
    ~reader() override;
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    uint32_t size() override;
    int32_t position() override;
    // The file's modification time in seconds since 1970, looked up anew on every call; 0 when the
    // file can no longer be found.
    uint64_t time_stamp() override;
    void read(void* buffer, uint32_t length) override;
    // Reads to the end of file, whatever size() said; critical_exception on a read error.
    uint32_t read_some(void* buffer, uint32_t length) override;
    int32_t seek_to(int32_t offset) override;
    int32_t seek_by(int32_t distance) override;

    const std::string& file_name() const { return fileName_; }

private:
    std::string fileName_;
    FILE* file_;
};

// Owns its C library file, opened "wb".
class writer : public abstract_writer {
public:
    writer(std::string fileName, FILE* file) : fileName_(std::move(fileName)), file_(file) {}
    ~writer() override;
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    uint32_t size() override;
    int32_t position() override;
    uint32_t write(const void* data, uint32_t length) override;

    const std::string& file_name() const { return fileName_; }

private:
    std::string fileName_;
    FILE* file_;
};

// Empty pointers when the file cannot be opened; nothing is thrown or logged. Readers open regular
// files only: a FIFO, device, socket or folder gives an empty pointer at once.
std::shared_ptr<reader> open_reader(const char* path);
std::shared_ptr<reader> open_reader(const std::string& path);
std::shared_ptr<writer> create_writer(const char* path);
std::shared_ptr<writer> open_writer(const std::string& path);

// Whether something other than a regular file (a FIFO, device, socket or folder) has that name; for
// telling why open_reader gave nothing.
bool is_special(const std::string& path);

// False when the file cannot be opened; an empty file leaves text unchanged. Reads to the end of
// file, whatever size the file states (see read_whole_stream).
bool read_all(const std::string& path, std::string& text);
// Replaces the file with text through a temporary file and a rename, so the old file stays whole
// when writing fails; false when the file could not be replaced. Nothing is logged.
bool write_all(const std::string& path, const std::string& text);

} // namespace stx::file
