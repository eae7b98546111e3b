// The ZIP archive reader: the member index and the opening of member streams.
#include "stx/zip_reader.h"

#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/read_whole.h"
#include "stx/zip_reader_handles.h"
#include "stx/zip_reader_member.h"

#include <minizip/unzip.h>

#include <algorithm>

namespace stx::zip {

namespace {

// Indexes an archive by walking its directory once, then uses the stored places to jump straight
// to an entry when a member is opened. Indexed names and looked-up names pass through the same
// transform, so they meet in rewritten form. Opening claims a handle for the calling thread,
// checks the entry and hands handle and slot to a member stream, which gives them back when
// destroyed.
bool read_entry_info(unzFile handle, unz_file_info64& info, std::string* name) {
    if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (!name) return true;
    // The first call supplied the name's length, so this one can fill a buffer of exactly that
    // size.
    name->assign(info.size_filename, '\0');
    return unzGetCurrentFileInfo64(handle, &info, name->data(), static_cast<uLong>(name->size()), nullptr, 0,
                                   nullptr, 0) == UNZ_OK;
}

} // namespace

archive_reader::archive_reader(const std::string& path, name_transform transform)
    : transform_(std::move(transform)), handles_(std::make_shared<detail::reader_handles>(host_path(path))) {
    unzFile handle = handles_->index_handle();
    if (!handle || unzGoToFirstFile(handle) != UNZ_OK) return;
    do {
        unz64_file_pos place{};
        unz_file_info64 info{};
        std::string name;
        // An unreadable entry ends the walk; the members indexed before it stay usable.
        if (unzGetFilePos64(handle, &place) != UNZ_OK || !read_entry_info(handle, info, &name)) break;
        if (transform_) transform_(name);
        // Of entries whose rewritten names coincide, the last in the directory wins.
        index_.insert_or_assign(std::move(name), entry_place{place.pos_in_zip_directory, place.num_of_file});
    } while (unzGoToNextFile(handle) == UNZ_OK);
}

archive_reader::~archive_reader() = default;

bool archive_reader::is_archive() const {
    return handles_->index_handle() != nullptr;
}

bool archive_reader::has_member(std::string name) const {
    if (transform_) transform_(name);
    return index_.count(name) != 0;
}

std::vector<std::string> archive_reader::member_names() const {
    std::vector<std::string> names;
    names.reserve(index_.size());
    for (const auto& entry : index_)
        names.push_back(entry.first);
    return names;
}

std::list<std::string>
archive_reader::find_members(const std::function<bool(const std::string&)>& matches) const {
    std::list<std::string> found;
    for (const auto& entry : index_)
        if (matches(entry.first)) found.push_back(entry.first);
    return found;
}

std::shared_ptr<abstract_reader> archive_reader::open_member(std::string name, const char* password) {
    const detail::reader_handles::lease lease = handles_->claim();
    // Covers returns and exceptions alike until dismissed. If the claim gave no handle, the slot
    // is SIZE_MAX, which release ignores.
    detail::lease_guard guard(*handles_, lease.slot);
    if (transform_) transform_(name);
    const auto found = index_.find(name);
    if (found == index_.end() || !lease.handle) return nullptr;

    unzFile handle = lease.handle;
    unz64_file_pos place{found->second.directoryOffset, found->second.ordinal};
    unz_file_info64 info{};
    if (unzGoToFilePos64(handle, &place) != UNZ_OK || !read_entry_info(handle, info, nullptr)) return nullptr;
    // Entries that are neither stored nor deflated give an empty result, not an exception.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return nullptr;

    const bool encrypted = password != nullptr;
    // Bit 0 of the ZIP flags marks an encrypted entry.
    if ((info.flag & 1) && !encrypted)
        throw critical_exception() << "stx::zip::archive_reader member \"" << name << "\" needs a password";
    entry_facts entry;
    entry.name = name;
    entry.flags = static_cast<uint32_t>(info.flag);
    entry.method = static_cast<uint32_t>(info.compression_method);
    entry.crc = static_cast<uint32_t>(info.crc);
    entry.dosDateTime = static_cast<uint32_t>(info.dosDate);
    entry.compressedSize = info.compressed_size;
    entry.uncompressedSize = info.uncompressed_size;
    // Must pass before the member is built: it caps the size at 256 MiB, which the member's 32-bit
    // size and position rely on.
    check_stated_sizes(entry, encrypted);

    int method = 0;
    int level = 0;
    // The final 1 opens the entry raw, so minizip does not inflate; the member does that itself.
    if (unzOpenCurrentFile2(handle, &method, &level, 1) != UNZ_OK) return nullptr;
    // Known after the opening, since the local header before the data varies in length.
    entry.dataOffset = unzGetCurrentFileZStreamPos64(handle);
    std::shared_ptr<member> opened;
    try {
        opened = std::make_shared<member>(handles_, lease.slot, handle, std::move(entry), password);
    } catch (...) {
        // A constructor that throws runs no destructor, so the entry is closed here; the guard
        // then frees the slot.
        unzCloseCurrentFile(handle);
        throw;
    }
    // The member's destructor now releases the slot. Releasing it here too would let another
    // thread claim a handle still in use.
    guard.dismiss();
    return opened;
}

bool archive_reader::read_member(const std::string& name, std::string& text) {
    const std::shared_ptr<abstract_reader> opened = open_member(name);
    if (!opened) return false;
    read_whole_stream(*opened, text);
    return true;
}

} // namespace stx::zip
