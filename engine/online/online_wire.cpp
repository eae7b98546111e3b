// The field forms of the online messages.
#include "online/online_wire.h"

#include <algorithm>

namespace online_wire {

namespace {

// Turns integers and counted texts into message bytes and back. Integer reads and writes pass
// through one little-endian pair that handles a byte at a time, so the host's byte order does not
// matter. The counted text reads take their count first and hand it to ReadBytes, which compares
// it with what is left before it allocates. Refused counts end in past_end_exception, so a caller
// needs only that one handler for them.
uint64_t ReadLittleEndian(stx::memfile::reader& in, uint32_t bytes) {
    uint8_t buffer[8] = {};
    in.read(buffer, bytes);
    uint64_t value = 0;
    // Runs from the last byte down because that one is the most significant: 34 12 gives 0x12,
    // then 0x1234.
    for (uint32_t i = bytes; i-- > 0;)
        value = (value << 8) | buffer[i];
    return value;
}

void WriteLittleEndian(stx::memfile::writer& out, uint64_t value, uint32_t bytes) {
    uint8_t buffer[8];
    for (uint32_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    out.write(buffer, bytes);
}

} // namespace

uint8_t ReadU8(stx::memfile::reader& in) {
    return static_cast<uint8_t>(ReadLittleEndian(in, 1));
}
uint16_t ReadU16(stx::memfile::reader& in) {
    return static_cast<uint16_t>(ReadLittleEndian(in, 2));
}
uint32_t ReadU32(stx::memfile::reader& in) {
    return static_cast<uint32_t>(ReadLittleEndian(in, 4));
}
uint64_t ReadU64(stx::memfile::reader& in) {
    return ReadLittleEndian(in, 8);
}

uint32_t BytesLeft(stx::memfile::reader& in) {
    return in.size() - static_cast<uint32_t>(in.position());
}

void CheckCount(stx::memfile::reader& in, uint32_t count, uint32_t leastEntryBytes) {
    // Multiplied in 64 bits, since 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits and
    // pass.
    if (static_cast<uint64_t>(count) * leastEntryBytes > BytesLeft(in))
        throw stx::abstract_reader::past_end_exception();
}

std::string ReadBytes(stx::memfile::reader& in, uint64_t count) {
    if (count > BytesLeft(in)) throw stx::abstract_reader::past_end_exception();
    std::string text(static_cast<size_t>(count), '\0');
    if (count) in.read(text.data(), static_cast<uint32_t>(count));
    return text;
}

std::string ReadStr8(stx::memfile::reader& in) {
    // The count is read before ReadBytes looks at the bytes left, so it is not measured against
    // itself.
    return ReadBytes(in, ReadU8(in));
}
std::string ReadStr16(stx::memfile::reader& in) {
    return ReadBytes(in, ReadU16(in));
}
std::string ReadStr32(stx::memfile::reader& in) {
    return ReadBytes(in, ReadU32(in));
}

uint32_t ReadVarCount(stx::memfile::reader& in) {
    constexpr int maxCountBytes = 5;
    uint64_t count = 0;
    for (int group = 0; group < maxCountBytes; ++group) {
        const uint8_t byte = ReadU8(in);
        // The upper seven bits are the data, lowest group first: 0x59 0x04 gives 44, then 2 << 7,
        // together 300. Five groups can reach 35 bits, hence the 64-bit sum.
        count |= static_cast<uint64_t>(byte >> 1) << (7 * group);
        if (!(byte & 1)) {
            if (count > UINT32_MAX) break;
            return static_cast<uint32_t>(count);
        }
    }
    // A sixth count byte, or a count beyond 32 bits, is no count a message of ours can carry.
    throw stx::abstract_reader::past_end_exception();
}

std::string ReadStrV(stx::memfile::reader& in) {
    return ReadBytes(in, ReadVarCount(in));
}
std::string ReadRest(stx::memfile::reader& in) {
    return ReadBytes(in, BytesLeft(in));
}

stx::memfile::writer StartMessage(uint8_t id) {
    stx::memfile::writer out;
    WriteU8(out, id);
    return out;
}

void WriteU8(stx::memfile::writer& out, uint8_t value) {
    WriteLittleEndian(out, value, 1);
}
void WriteU16(stx::memfile::writer& out, uint16_t value) {
    WriteLittleEndian(out, value, 2);
}
void WriteU32(stx::memfile::writer& out, uint32_t value) {
    WriteLittleEndian(out, value, 4);
}
void WriteU64(stx::memfile::writer& out, uint64_t value) {
    WriteLittleEndian(out, value, 8);
}

void WriteBytes(stx::memfile::writer& out, const std::string& bytes) {
    // No count is written here, so the reader must learn the length some other way.
    if (!bytes.empty()) out.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void WriteStr8(stx::memfile::writer& out, const std::string& text) {
    // The count and the body share this limit; a 300-byte text goes out as 255 and its first 255
    // bytes.
    const size_t count = std::min<size_t>(text.size(), 255);
    WriteU8(out, static_cast<uint8_t>(count));
    WriteBytes(out, text.substr(0, count));
}

void WriteVarCount(stx::memfile::writer& out, uint32_t count) {
    // The body runs at least once, so a count of 0 still writes its single zero byte.
    do {
        uint8_t byte = static_cast<uint8_t>((count & 0x7F) << 1);
        count >>= 7;
        if (count) byte |= 1;
        WriteU8(out, byte);
    } while (count);
}

} // namespace online_wire
