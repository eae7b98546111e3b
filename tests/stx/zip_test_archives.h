// ZIP archives built byte by byte for the archive tests, so a test can state every field it cares about.
#pragma once

#include "stx/pkware_crypt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace test {

// Builds ZIP archives in memory from entries whose fields a test can change freely. StoredEntry or
// DeflatedEntry makes a consistent entry, Encrypted may then wrap its bytes, and BuildZip lays all
// entries out as local headers, data, central directory and end record. Nothing is cross-checked
// on the way, so a changed size, CRC or method reaches the archive as it stands. The results are
// repeatable, since texts and encryption headers come from fixed formulas.
inline uint32_t Crc32(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

inline std::string DeflateRaw(const std::string& plain) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib's header and checksum, which is
    // the form ZIP stores.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its upper limit leaves room for the single
    // Z_FINISH call to write everything.
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A text of the given length that compresses, but not to nothing.
inline std::string SampleText(size_t length, uint32_t seed = 1) {
    std::string text;
    text.reserve(length);
    uint32_t state = seed;
    while (text.size() < length) {
        // Unsigned arithmetic wraps, so a seed gives the same text everywhere. Seed 1 leads to
        // 1015568748: its top byte is 60 and bit 8 is set, so the text starts with "word60" and a
        // line break.
        state = state * 1664525u + 1013904223u;
        text += "word" + std::to_string(state >> 24) + ((state & 0x100) ? '\n' : ' ');
    }
    // The last word may overshoot the length and is cut.
    text.resize(length);
    return text;
}

struct RawEntry {
    std::string name;
    std::string stored; // the bytes as they lie in the archive
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t uncompressedSize = 0;
    uint32_t dosDateTime = 0; // date in the high 16 bits, time in the low 16 bits
    // When empty, BuildZip uses the length of stored; a value here replaces it in the headers
    // without changing the data.
    std::optional<uint32_t> statedCompressedSize;
};

inline RawEntry StoredEntry(const std::string& name, const std::string& plain) {
    // The values follow the field order of RawEntry, so reordering its members would break this.
    return RawEntry{name, plain, 0, 0, Crc32(plain), static_cast<uint32_t>(plain.size()), 0x5a215c40, {}};
}

inline RawEntry DeflatedEntry(const std::string& name, const std::string& plain) {
    RawEntry entry = StoredEntry(name, plain);
    entry.method = 8;
    // CRC and uncompressed size stay those of the plain text, as ZIP requires.
    entry.stored = DeflateRaw(plain);
    return entry;
}

// Encrypts the entry's stored bytes as traditional PKWARE encryption does. With checkByTime the entry
// gets flag bit 3 and its header checks against the DOS time, as Info-ZIP writes streamed entries.
inline RawEntry Encrypted(RawEntry entry, const std::string& password, bool checkByTime = false) {
    entry.flags |= 1;
    // Flags must be final before the check byte is computed, because bit 3 selects its source.
    if (checkByTime) entry.flags |= 8;
    stx::zip::pkware_cipher cipher(password);
    std::string header(stx::zip::encryption_header_size, '\0');
    // Fills all but the last byte, 11, 48 and so on, where real archives use random bytes.
    for (size_t i = 0; i + 1 < header.size(); ++i)
        header[i] = static_cast<char>(i * 37 + 11);
    header.back() =
        static_cast<char>(stx::zip::encryption_check_byte(entry.flags, entry.crc, entry.dosDateTime));
    // Header and data go through the cipher in one run, because its keys carry on from one to the
    // other. The header also counts towards the compressed size.
    std::string all = header + entry.stored;
    cipher.encrypt(reinterpret_cast<uint8_t*>(all.data()), all.size());
    entry.stored = all;
    return entry;
}

namespace detail {
// Writes the low byte first and drops bits above 16. Put32 builds on this, so 0x04034b50 becomes
// the bytes 50 4b 03 04.
inline void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}
inline void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}
} // namespace detail

inline std::string BuildZip(const std::vector<RawEntry>& entries) {
    using detail::Put16;
    using detail::Put32;
    std::string out;
    std::string directory;
    for (const RawEntry& entry : entries) {
        // Taken before the local header is added, since the directory must point at that header's
        // first byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t compressed =
            entry.statedCompressedSize.value_or(static_cast<uint32_t>(entry.stored.size()));
        const bool descriptor = (entry.flags & 8) != 0;
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, entry.flags);
        Put16(out, entry.method);
        Put32(out, entry.dosDateTime);
        // With flag bit 3 the local header holds zeros, and the real values follow the data in a
        // descriptor. The central directory has them in both cases.
        Put32(out, descriptor ? 0 : entry.crc);
        Put32(out, descriptor ? 0 : compressed);
        Put32(out, descriptor ? 0 : entry.uncompressedSize);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, 0);
        out += entry.name;
        out += entry.stored;
        if (descriptor) {
            Put32(out, 0x08074b50);
            Put32(out, entry.crc);
            Put32(out, compressed);
            Put32(out, entry.uncompressedSize);
        }
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, entry.flags);
        Put16(directory, entry.method);
        Put32(directory, entry.dosDateTime);
        Put32(directory, entry.crc);
        Put32(directory, compressed);
        Put32(directory, entry.uncompressedSize);
        Put16(directory, static_cast<uint32_t>(entry.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += entry.name;
    }
    // Must be read before the directory is appended, or it would point at its end.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, and is limited to 16 bits.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

} // namespace test
