// One member stream of a ZIP archive: raw entry bytes decrypted and inflated here (internal to the reader).
#pragma once

#include "stx/pkware_crypt.h"
#include "stx/zip_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace stx::zip {

// What the central directory and the local header say about one entry.
struct entry_facts {
    std::string name;
    uint32_t flags = 0;
    uint32_t method = 0; // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint32_t dosDateTime = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t dataOffset = 0; // of the first raw byte (the encryption header, when there is one)
};

// The largest member this reader hands out; anything beyond is taken for a damaged or hostile entry.
constexpr uint64_t max_member_size = 256u << 20;

// Throws critical_exception when the stated sizes cannot belong to a real entry: more than
// max_member_size, more than deflate can produce from the compressed bytes, or a stored entry whose
// two sizes disagree.
void check_stated_sizes(const entry_facts& entry, bool encrypted);

// Tracks its own position, since the raw reads say nothing about the bytes delivered. The CRC is
// checked when the last byte has been delivered; a stream that ends before the stated size gives
// past_end_exception.
class archive_reader::member : public abstract_reader {
public:
    // Takes over the claimed handle, whose current entry is open raw. Throws critical_exception when
    // the password does not fit the entry's encryption header.
    member(std::shared_ptr<detail::reader_handles> handles, size_t slot, void* handle, entry_facts entry,
           const char* password);
    ~member() override;
    member(const member&) = delete;
    member& operator=(const member&) = delete;

    uint32_t size() override;
    int32_t position() override;
    // The DOS date (high 16 bits) and time (low 16 bits) of the central directory.
    uint64_t time_stamp() override;
    void read(void* buffer, uint32_t length) override;
    // Goes back to the entry's start (the password is kept) and skips forward; a target past the end
    // stops at the end.
    int32_t seek_to(int32_t offset) override;
    int32_t seek_by(int32_t distance) override;

private:
    void restart();
    uint32_t produce(uint8_t* out, uint32_t want);
    uint32_t read_raw(uint8_t* out, uint32_t want);
    void skip(uint32_t count);
    void finish_if_complete();

    std::shared_ptr<detail::reader_handles> handles_;
    size_t slot_;
    void* handle_;
    entry_facts entry_;
    std::optional<std::string> password_;
    std::optional<pkware_cipher> cipher_;

    uint32_t position_ = 0;
    uint32_t crc_ = 0;
    uint64_t rawConsumed_ = 0;
    bool sourceEnded_ = false; // the file held fewer bytes than the entry states
    bool streamEnded_ = false; // inflate reached the end of the deflate stream
    z_stream inflater_{};
    bool inflaterReady_ = false;
    std::vector<uint8_t> input_;
};

} // namespace stx::zip
