// Disk-file readers and writers over the C library's streams.
#include "stx/file.h"

#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/read_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stx::file {

namespace {

uint32_t stream_size(FILE* file) {
    const long remembered = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, remembered, SEEK_SET);
    return end > 0 ? static_cast<uint32_t>(end) : 0;
}

// Regular files only: a FIFO would block the opening or the reads for as long as its writer likes, a
// device may never end, and glibc opens folders for reading. Opened without blocking, so a FIFO
// with no writer is refused at once, then switched back to blocking reads.
FILE* open_host_reader(const char* path) {
    if (!path) return nullptr;
    const int descriptor = ::open(host_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    const int flags = ::fcntl(descriptor, F_GETFL);
    FILE* file = nullptr;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = ::fdopen(descriptor, "rb");
    if (!file) ::close(descriptor);
    return file;
}

FILE* open_host_writer(const char* path) {
    if (!path) return nullptr;
    FILE* file = std::fopen(host_path(path).c_str(), "wb");
    struct stat status;
    if (file && ::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

} // namespace

reader::~reader() {
    std::fclose(file_);
}

uint32_t reader::size() {
    return stream_size(file_);
}

int32_t reader::position() {
    return static_cast<int32_t>(std::ftell(file_));
}

uint64_t reader::time_stamp() {
    struct stat status;
    if (::stat(host_path(fileName_).c_str(), &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_mtime);
}

void reader::read(void* buffer, uint32_t length) {
    if (std::fread(buffer, 1, length, file_) < length) throw past_end_exception();
}

uint32_t reader::read_some(void* buffer, uint32_t length) {
    const size_t got = std::fread(buffer, 1, length, file_);
    if (got < length && std::ferror(file_))
        throw critical_exception() << "error reading \"" << fileName_ << "\"";
    return static_cast<uint32_t>(got);
}

int32_t reader::seek_to(int32_t offset) {
    const int32_t before = position();
    std::fseek(file_, offset, SEEK_SET);
    return before;
}

int32_t reader::seek_by(int32_t distance) {
    const int32_t before = position();
    std::fseek(file_, distance, SEEK_CUR);
    return before;
}

writer::~writer() {
    std::fclose(file_);
}

uint32_t writer::size() {
    return stream_size(file_);
}

int32_t writer::position() {
    return static_cast<int32_t>(std::ftell(file_));
}

uint32_t writer::write(const void* data, uint32_t length) {
    return static_cast<uint32_t>(std::fwrite(data, 1, length, file_));
}

std::shared_ptr<reader> open_reader(const char* path) {
    FILE* file = open_host_reader(path);
    return file ? std::make_shared<reader>(path, file) : nullptr;
}

std::shared_ptr<reader> open_reader(const std::string& path) {
    return open_reader(path.c_str());
}

std::shared_ptr<writer> create_writer(const char* path) {
    FILE* file = open_host_writer(path);
    return file ? std::make_shared<writer>(path, file) : nullptr;
}

std::shared_ptr<writer> open_writer(const std::string& path) {
    return create_writer(path.c_str());
}

bool is_special(const std::string& path) {
    struct stat status;
    return ::stat(host_path(path).c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool read_all(const std::string& path, std::string& text) {
    const std::shared_ptr<reader> file = open_reader(path);
    if (!file) return false;
    std::string read;
    read_whole_stream(*file, read);
    if (!read.empty()) text = std::move(read);
    return true;
}

bool write_all(const std::string& path, const std::string& text) {
    // Written beside the file and renamed over it, so a failure never leaves a half-written file; the
    // bytes reach the disk before the rename, so a power loss cannot leave an empty file either.
    const std::string target = host_path(path);
    const std::string temporary = target + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace stx::file
