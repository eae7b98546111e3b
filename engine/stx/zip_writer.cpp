// The ZIP archive writer over minizip, with encrypted entries compressed and encrypted here.
#include "stx/zip_writer.h"

#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/pkware_crypt.h"
#include "stx/zip_writer_member.h"

#include <minizip/zip.h>

#include <cstring>

namespace stx::zip {

namespace {

// Writes archives through minizip along two paths. A plain member passes its bytes on for minizip
// to deflate; a member with a password deflates into memory and encrypts the result when finished,
// because the encryption header depends on the CRC of the whole content. The writer and its
// members share one state with the handle, the open member and a failure flag. One member may be
// open at a time, and closing the archive finishes it first. A failure noted in the flag makes
// close return false.
constexpr int default_level = 6;
constexpr size_t output_step = 64u << 10;

// Filler for the encryption header: fixed per entry, so writing the same archive twice gives the same bytes.
uint64_t header_seed(const std::string& name, uint32_t crc, uint32_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // The cast to uint8_t gives the same hash whether char is signed or not.
    for (const char c : name)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    // The CRC lands in the upper 32 bits and the size in the lower, so the two do not overlap.
    return hash ^ (uint64_t{crc} << 32) ^ size;
}

} // namespace

archive_writer::member::member(std::shared_ptr<detail::writer_state> state, std::string name,
                               const char* password)
    : state_(std::move(state)), name_(std::move(name)) {
    // A plain pointer, which finish clears before the member goes away.
    state_->openMember = this;
    if (!password) return;
    password_ = password;
    crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
    // Raw deflate with the same level, window and memory settings that open_member states for the
    // entry.
    if (deflateInit2(&deflater_, default_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK)
        deflaterReady_ = true;
    else
        state_->failed = true;
}

archive_writer::member::~member() {
    // Dropping the last reference thus completes the entry.
    finish();
    if (deflaterReady_) deflateEnd(&deflater_);
}

uint32_t archive_writer::member::size() {
    return written_;
}

int32_t archive_writer::member::position() {
    return static_cast<int32_t>(written_);
}

// Returns the length taken, or 0 when the member is finished, the archive is closed or writing
// fails.
uint32_t archive_writer::member::write(const void* data, uint32_t length) {
    if (finished_ || !state_->handle) return 0;
    if (length == 0) return 0;
    if (password_) {
        if (!deflaterReady_) return 0;
        // Taken over the plain bytes, since minizip sees just the encrypted ones and needs this
        // value at closing.
        crc_ = static_cast<uint32_t>(crc32(crc_, static_cast<const Bytef*>(data), length));
        deflater_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        deflater_.avail_in = length;
        while (deflater_.avail_in > 0) {
            const size_t old = compressed_.size();
            compressed_.resize(old + output_step);
            deflater_.next_out = compressed_.data() + old;
            deflater_.avail_out = output_step;
            deflate(&deflater_, Z_NO_FLUSH);
            // Trims the unused part of the step: from 100 bytes, with 65000 of 65536 left free,
            // the size becomes 636.
            compressed_.resize(old + output_step - deflater_.avail_out);
        }
    } else if (zipWriteInFileInZip(state_->handle, data, length) != ZIP_OK) {
        state_->failed = true;
        return 0;
    }
    written_ += length;
    return length;
}

void archive_writer::member::write_encrypted_entry() {
    if (!deflaterReady_) return;
    int result = Z_OK;
    // With Z_FINISH, deflate returns Z_OK while it needs more output room and Z_STREAM_END once
    // everything is out; any other result ends the loop as a failure.
    while (result == Z_OK) {
        const size_t old = compressed_.size();
        compressed_.resize(old + output_step);
        deflater_.next_out = compressed_.data() + old;
        deflater_.avail_out = output_step;
        result = deflate(&deflater_, Z_FINISH);
        compressed_.resize(old + output_step - deflater_.avail_out);
    }
    if (result != Z_STREAM_END) {
        state_->failed = true;
        return;
    }
    pkware_cipher cipher(*password_);
    // Must precede the encryption of the data: making the header advances the cipher, and a reader
    // goes through header and data in that order.
    const auto header = make_encryption_header(cipher, crc_, header_seed(name_, crc_, written_));
    cipher.encrypt(compressed_.data(), compressed_.size());
    if (zipWriteInFileInZip(state_->handle, header.data(), header.size()) != ZIP_OK ||
        (!compressed_.empty() && zipWriteInFileInZip(state_->handle, compressed_.data(),
                                                     static_cast<unsigned>(compressed_.size())) != ZIP_OK))
        state_->failed = true;
    // Frees the memory at once, where clear would keep the capacity for as long as a caller holds
    // the member.
    std::vector<uint8_t>().swap(compressed_);
}

// Runs once, whether the destructor or the archive's close gets here first.
void archive_writer::member::finish() {
    if (finished_) return;
    finished_ = true;
    // Done before the handle is checked, so the shared state keeps no pointer to a member that may
    // soon be destroyed.
    if (state_->openMember == this) state_->openMember = nullptr;
    if (!state_->handle) return;
    int result = ZIP_OK;
    if (password_) {
        write_encrypted_entry();
        // A raw entry needs its plain size and CRC supplied by the caller.
        result = zipCloseFileInZipRaw(state_->handle, written_, crc_);
    } else {
        result = zipCloseFileInZip(state_->handle);
    }
    if (result != ZIP_OK) state_->failed = true;
}

archive_writer::archive_writer(const std::string& path, bool append)
    : state_(std::make_shared<detail::writer_state>()) {
    // If opening fails the handle stays null: open_member then returns an empty pointer and close
    // returns false.
    state_->handle =
        zipOpen64(host_path(path).c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
}

archive_writer::~archive_writer() {
    // The result is lost here, so a caller who needs to know of failures must call close first.
    close();
}

std::shared_ptr<abstract_writer> archive_writer::open_member(std::string name, const char* password) {
    if (state_->openMember)
        throw critical_exception()
            << "stx::zip::archive_writer can only have one valid member file open at a time";
    if (!state_->handle) return nullptr;
    int result = ZIP_OK;
    if (password) {
        // Raw entry with the encryption flag: this code writes the header and the encrypted bytes.
        constexpr unsigned long encrypted_flag = 1;
        // The raw argument of 1 and the null password keep minizip from deflating or encrypting
        // the bytes a second time.
        result = zipOpenNewFileInZip4_64(state_->handle, name.c_str(), nullptr, nullptr, 0, nullptr, 0,
                                         nullptr, Z_DEFLATED, default_level, 1, -MAX_WBITS, 8,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, 0, encrypted_flag, 0);
    } else {
        result = zipOpenNewFileInZip(state_->handle, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, default_level);
    }
    if (result != ZIP_OK) {
        state_->failed = true;
        return nullptr;
    }
    return std::make_shared<member>(state_, std::move(name), password);
}

// The member is finished when the local pointer goes out of scope, which lets the next one open.
// Null or empty text still creates an empty entry.
void archive_writer::add_member(const std::string& name, const char* text) {
    const std::shared_ptr<abstract_writer> opened = open_member(name);
    const size_t length = text ? std::strlen(text) : 0;
    if (opened && length > 0) opened->write(text, static_cast<uint32_t>(length));
}

void archive_writer::add_member(const std::string& name, const std::string& data) {
    const std::shared_ptr<abstract_writer> opened = open_member(name);
    if (opened && !data.empty()) opened->write(data.data(), static_cast<uint32_t>(data.size()));
}

bool archive_writer::close() {
    // A repeated call gives the first call's result again; an archive that did not open gives
    // false.
    if (!state_->handle) return state_->closed && !state_->failed;
    // Needs the handle still open, as finishing writes the rest of the entry. A member held beyond
    // this point accepts no more data.
    if (state_->openMember) state_->openMember->finish();
    if (zipClose(state_->handle, nullptr) != ZIP_OK) state_->failed = true;
    state_->handle = nullptr;
    state_->closed = true;
    return !state_->failed;
}

} // namespace stx::zip
