// One member being written into a ZIP archive (internal to the writer).
#pragma once

#include "stx/zip_writer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace stx::zip {

namespace detail {

// Shared by the writer and its open member, so closing the writer can finish that member and a
// member that outlives the writer does no harm.
struct writer_state {
    void* handle = nullptr; // zipFile; null when never opened or already closed
    bool failed = false;    // a write, an entry close or the archive close went wrong
    bool closed = false;
    archive_writer::member* openMember = nullptr;
};

} // namespace detail

class archive_writer::member : public abstract_writer {
public:
    // The entry is already started in the state's handle (raw when a password is given).
    member(std::shared_ptr<detail::writer_state> state, std::string name, const char* password);
    ~member() override;
    member(const member&) = delete;
    member& operator=(const member&) = delete;

    uint32_t size() override;
    int32_t position() override;
    // Returns length when the bytes were taken, 0 when the entry can no longer be written.
    uint32_t write(const void* data, uint32_t length) override;

    // Closes the entry (for an encrypted one: compresses, encrypts and writes it first); once only.
    void finish();

private:
    void write_encrypted_entry();

    std::shared_ptr<detail::writer_state> state_;
    std::string name_;
    std::optional<std::string> password_;
    uint32_t written_ = 0;
    bool finished_ = false;
    // Encrypted entries only: the deflated bytes gathered so far and the CRC of the plain bytes.
    z_stream deflater_{};
    bool deflaterReady_ = false;
    std::vector<uint8_t> compressed_;
    uint32_t crc_ = 0;
};

} // namespace stx::zip
