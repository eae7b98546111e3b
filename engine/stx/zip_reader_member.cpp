// One member stream of a ZIP archive: raw bytes by pread, PKWARE decryption, raw inflate and CRC check.
#include "stx/zip_reader_member.h"

#include "stx/exceptions.h"
#include "stx/zip_reader_handles.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <unistd.h>

namespace stx::zip {

namespace {

// Deflate turns at most 2 bits into one 258-byte match, so no stream inflates beyond 1032:1.
constexpr uint64_t max_deflate_ratio = 1032;
// Added to the ratio limit: 10 compressed bytes may state up to 10 * 1032 + 1024 = 11344 bytes.
constexpr uint64_t deflate_slack = 1024;
constexpr size_t input_buffer_size = 128u << 10;

const char* const read_error = "stx::zip::archive_reader unzReadCurrentFile error";

[[noreturn]] void throw_read_error() {
    throw critical_exception() << read_error;
}

} // namespace

// The encryption header counts towards the compressed size but yields no data, so it is taken off
// before the sizes are compared. Testing compressedSize against it first keeps that subtraction
// from wrapping around.
void check_stated_sizes(const entry_facts& entry, bool encrypted) {
    const uint64_t header = encrypted ? encryption_header_size : 0;
    bool possible = entry.uncompressedSize <= max_member_size && entry.compressedSize >= header;
    if (possible) {
        const uint64_t data = entry.compressedSize - header;
        if (entry.method == 0)
            possible = data == entry.uncompressedSize;
        else
            possible = entry.uncompressedSize <= data * max_deflate_ratio + deflate_slack;
    }
    if (!possible)
        throw critical_exception() << "stx::zip::archive_reader member \"" << entry.name
                                   << "\" states an impossible size";
}

archive_reader::member::member(std::shared_ptr<detail::reader_handles> handles, size_t slot, void* handle,
                               entry_facts entry, const char* password)
    : handles_(std::move(handles)), slot_(slot), handle_(handle), entry_(std::move(entry)) {
    if (password) password_ = password;
    if (entry_.method == Z_DEFLATED) {
        // Negative window bits select raw deflate data without a zlib header, which is how ZIP
        // stores it.
        if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK) throw critical_exception() << read_error;
        inflaterReady_ = true;
        // The extra byte keeps the buffer non-empty for an entry of 0 compressed bytes; 50 bytes
        // give a buffer of 51, and large entries stop at 131073.
        input_.resize(static_cast<size_t>(std::min<uint64_t>(entry_.compressedSize, input_buffer_size)) + 1);
    }
    try {
        restart();
    } catch (...) {
        // The destructor does not run when the constructor throws, as it does on a wrong password,
        // so the inflater is freed here.
        if (inflaterReady_) inflateEnd(&inflater_);
        throw;
    }
}

archive_reader::member::~member() {
    if (inflaterReady_) inflateEnd(&inflater_);
    // Opened raw, so closing checks no CRC; the check happened while reading.
    unzCloseCurrentFile(handle_);
    // Comes after the closing: once released, the handle can be claimed by another thread.
    handles_->release(slot_);
}

// Puts every piece of decoding state back to the entry's start; used by the constructor and by
// seek_to. CRC, inflater, cipher and raw offset have to be reset together, since each depends on
// the bytes seen so far.
void archive_reader::member::restart() {
    position_ = 0;
    crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
    rawConsumed_ = 0;
    sourceEnded_ = false;
    streamEnded_ = false;
    if (inflaterReady_) {
        inflateReset(&inflater_);
        // Drops compressed bytes still buffered from the old position, which inflateReset leaves
        // in place.
        inflater_.avail_in = 0;
    }
    // Without a cipher, read_raw delivers the header as stored. The new cipher then takes in the
    // header first and goes on to decrypt the data from that state.
    cipher_.reset();
    if (!password_) return;

    std::array<uint8_t, encryption_header_size> header{};
    if (read_raw(header.data(), encryption_header_size) < encryption_header_size) return; // reads fail later
    cipher_.emplace(*password_);
    const uint8_t check = encryption_check_byte(entry_.flags, entry_.crc, entry_.dosDateTime);
    if (!accept_encryption_header(*cipher_, header, check))
        throw critical_exception() << "stx::zip::archive_reader wrong password for member \"" << entry_.name
                                   << "\"";
}

// Reads the next raw bytes, at most up to the entry's compressed size, and decrypts them in place.
// A result below the request means that the entry or the file has ended.
uint32_t archive_reader::member::read_raw(uint8_t* out, uint32_t want) {
    const uint64_t left = entry_.compressedSize - rawConsumed_;
    uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(want, left));
    uint32_t got = 0;
    while (got < asked) {
        // The offset is passed explicitly, so threads sharing the descriptor do not disturb each
        // other.
        const ssize_t n = ::pread(handles_->file_descriptor(), out + got, asked - got,
                                  static_cast<off_t>(entry_.dataOffset + rawConsumed_ + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw_read_error();
        if (n == 0) {
            sourceEnded_ = true;
            break;
        }
        got += static_cast<uint32_t>(n);
    }
    rawConsumed_ += got;
    // The cipher's state advances with each byte, so raw bytes must pass through it once and in
    // order.
    if (cipher_) cipher_->decrypt(out, got);
    return got;
}

// Delivers up to want plain bytes, copied for a stored entry or inflated for a deflated one.
// Returns 0 when the source has no more to give; callers must treat that as the end or they would
// loop forever.
uint32_t archive_reader::member::produce(uint8_t* out, uint32_t want) {
    uint32_t got = 0;
    if (!inflaterReady_) {
        got = sourceEnded_ ? 0 : read_raw(out, want);
    } else {
        inflater_.next_out = out;
        inflater_.avail_out = want;
        while (inflater_.avail_out > 0 && !streamEnded_) {
            if (inflater_.avail_in == 0) {
                if (sourceEnded_ || rawConsumed_ == entry_.compressedSize) break;
                const uint32_t n = read_raw(input_.data(), static_cast<uint32_t>(input_.size()));
                if (n == 0) break;
                inflater_.next_in = input_.data();
                inflater_.avail_in = n;
            }
            // Z_BUF_ERROR is tolerated below, as it means that no progress was possible in this
            // call, not that the data is bad.
            const int result = inflate(&inflater_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                streamEnded_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                throw_read_error();
        }
        got = want - inflater_.avail_out;
    }
    // Skipped bytes are counted too, so any pass from start to end verifies the CRC.
    crc_ = static_cast<uint32_t>(crc32(crc_, out, got));
    position_ += got;
    finish_if_complete();
    return got;
}

void archive_reader::member::finish_if_complete() {
    if (position_ != entry_.uncompressedSize || entry_.crc == crc_) return;
    throw critical_exception() << "stx::zip::archive_reader member \"" << entry_.name
                               << "\" does not match its CRC";
}

uint32_t archive_reader::member::size() {
    return static_cast<uint32_t>(entry_.uncompressedSize);
}

// Positions stay within 256 MiB, well inside the range of int32_t.
int32_t archive_reader::member::position() {
    return static_cast<int32_t>(position_);
}

uint64_t archive_reader::member::time_stamp() {
    return entry_.dosDateTime;
}

// Fills what is left before throwing: asking for 10 bytes with 4 remaining stores 4, then raises
// past_end_exception.
void archive_reader::member::read(void* buffer, uint32_t length) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t available = size() - position_;
    const uint32_t wanted = std::min(length, available);
    uint32_t done = 0;
    while (done < wanted) {
        const uint32_t got = produce(out + done, wanted - done);
        if (got == 0) break;
        done += got;
    }
    if (done < length) throw past_end_exception();
}

// Decodes into a scratch buffer instead of jumping, because inflater, cipher and CRC need every
// byte in between. Stops quietly at the end of the data.
void archive_reader::member::skip(uint32_t count) {
    std::array<uint8_t, 16384> scratch;
    count = std::min(count, size() - position_);
    while (count > 0) {
        const uint32_t got = produce(scratch.data(), std::min<uint32_t>(count, scratch.size()));
        if (got == 0) break;
        count -= got;
    }
}

// Restarts even for a forward target: going from 100 to 300 decodes 300 bytes, where seek_by(200)
// decodes 200. An offset of zero or below lands at the start. Returns the position before the
// move.
int32_t archive_reader::member::seek_to(int32_t offset) {
    const int32_t before = position();
    restart();
    if (offset > 0) skip(static_cast<uint32_t>(offset));
    return before;
}

int32_t archive_reader::member::seek_by(int32_t distance) {
    const int32_t before = position();
    // Going back means decoding again: from 500 by -100 restarts and skips 400 bytes.
    if (distance < 0)
        seek_to(before + distance);
    else if (distance > 0)
        skip(static_cast<uint32_t>(distance));
    return before;
}

} // namespace stx::zip
