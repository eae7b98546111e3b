// The per-thread minizip read handles of one archive.
#include "stx/zip_reader_handles.h"

#include "stx/exceptions.h"

#include <minizip/unzip.h>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stx::zip::detail {

namespace {

// Later handles open the file again; an absolute path keeps finding it when the working folder changes.
std::string absolute_path(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.string();
}

} // namespace

reader_handles::reader_handles(std::string hostPath) : hostPath_(absolute_path(hostPath)) {
    // Regular files only, checked before minizip opens the path: a FIFO would block the opening and
    // a device may never end. Without blocking, so a FIFO with no writer is refused at once.
    descriptor_ = ::open(hostPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) return;
    struct stat status;
    unzFile first = nullptr;
    if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode)) first = unzOpen64(hostPath_.c_str());
    if (!first) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    slots_.push_back({first, false, {}});
}

reader_handles::~reader_handles() {
    for (const slot& s : slots_)
        unzClose(s.handle);
    if (descriptor_ >= 0) ::close(descriptor_);
}

reader_handles::lease reader_handles::claim() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock_);
    size_t idle = slots_.size();
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].busy && slots_[i].owner == self)
            throw critical_exception()
                << "stx::zip::archive_reader can only have one valid member file open at a time";
        if (!slots_[i].busy && idle == slots_.size()) idle = i;
    }
    if (slots_.empty()) return {};
    if (idle == slots_.size()) {
        unzFile another = unzOpen64(hostPath_.c_str());
        if (!another) return {};
        slots_.push_back({another, false, {}});
    }
    slots_[idle].busy = true;
    slots_[idle].owner = self;
    return {slots_[idle].handle, idle};
}

void reader_handles::release(size_t slot) {
    std::lock_guard<std::mutex> guard(lock_);
    if (slot < slots_.size()) slots_[slot].busy = false;
}

} // namespace stx::zip::detail
